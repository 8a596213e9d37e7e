#include "tests/support/QmlTestHarness.h"
#include "WexloBar/ui/ViewEngine.h"

#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// View tests: a GUI application on the offscreen platform with the software scene graph, so
// they need no display and no GPU.
int main(int argc, char **argv)
{
    QmlTestHarness::useOffscreenSoftwareRendering();

    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WexloBar"));
    ViewEngine::configureProcess();
    // Qt's one-time notes about the environment come out now, not inside a test's harness.
    QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
