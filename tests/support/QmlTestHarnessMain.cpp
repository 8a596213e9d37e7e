#include "WexloBar/ui/ViewEngine.h"

#include <QGuiApplication>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QStandardPaths>

#include <gtest/gtest.h>

// View tests: a GUI application on the offscreen platform with the software scene graph, so
// they need no display and no GPU.
int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);

    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WexloBar"));
    ViewEngine::configureProcess();
    // Qt's one-time notes about the environment come out now, not inside a test's harness.
    QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
