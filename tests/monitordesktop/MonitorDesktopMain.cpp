#include "WexloBar/ui/ViewEngine.h"

#include <QApplication>

#include <gtest/gtest.h>

// The running application's tray, popover and alert windows on the desktop runner's display.
int main(int argc, char **argv)
{
    // A test run never stops at the offer to move the program.
    qputenv("WEXLOBAR_NO_MOVE_PROMPT", "1");
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WexloBar"));
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    QApplication::setQuitOnLastWindowClosed(false);
    ViewEngine::configureProcess();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
