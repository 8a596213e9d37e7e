#include "tests/support/QmlTestHarness.h"
#include "WexloBar/ui/ViewEngine.h"

#include <QApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

// The shell's tests, its popover views among them: a widgets application (tray icon, menus,
// dialogs) on the offscreen platform with the software scene graph.
int main(int argc, char **argv)
{
    QmlTestHarness::useOffscreenSoftwareRendering();

    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WexloBar"));
    QApplication::setQuitOnLastWindowClosed(false);
    ViewEngine::configureProcess();
    // Qt's one-time notes about the environment come out now, not inside a test's harness.
    QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
