#include "WexloBar/shell/WexloBarApp.h"

#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/HostedStartupServices.h"
#include "WexloBar/shell/Relauncher.h"
#include "WexloBar/ui/ViewEngine.h"

#include <QApplication>
#include <QTimer>

namespace WexloBarApp {

int main(int argc, char **argv, std::function<void()> tidySettings)
{
    // Before anything starts a program that could inherit it.
    Relauncher::adoptLifeline();
    ViewEngine::configureProcess();
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WexloBar"));
    QCoreApplication::setApplicationVersion(BuildSettings::appVersion());
    // Dialogs and the popover come and go; only a quit ends the process.
    QApplication::setQuitOnLastWindowClosed(false);

    HostedStartupServices services;
    AppDelegate::Options options;
    options.services = &services;
    options.tidySettings = std::move(tidySettings);
    AppDelegate delegate(options);
    QTimer::singleShot(0, &delegate, &AppDelegate::applicationDidFinishLaunching);
    return app.exec();
}

} // namespace WexloBarApp
