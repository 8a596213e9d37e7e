#include "WexloBar/ui/ViewEngine.h"

#include <QApplication>

#include <gtest/gtest.h>

// Desktop tests: a widgets application on the display the desktop runner provides (the tray,
// popover and alert windows of the running application).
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
