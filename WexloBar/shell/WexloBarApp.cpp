#include "WexloBar/shell/WexloBarApp.h"

#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/SessionInstance.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/HostedStartupServices.h"
#include "WexloBar/shell/Relauncher.h"
#include "WexloBar/ui/ViewEngine.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDebug>

namespace WexloBarApp {

namespace {

// The one console line of a start that does not run, and its exit status.
int endWithoutRunning(SessionInstance::Claim claim)
{
    switch (claim) {
    case SessionInstance::Claim::handedOver:
        qInfo().noquote() << "[App] WexloBar is already running in this session; its popover opens there";
        return 0;
    case SessionInstance::Claim::notAnswered:
        qWarning().noquote() << "[App] WexloBar is already running in this session but did not answer; this start ends";
        return 1;
    case SessionInstance::Claim::predecessorStayed:
        qWarning().noquote() << "[App] the copy before this one still runs after"
                             << SessionInstance::predecessorWait.count() / 1000 << "s; this start ends";
        return 1;
    case SessionInstance::Claim::owned:
    case SessionInstance::Claim::unchecked:
        break;
    }
    return 0;
}

} // namespace

int main(int argc, char **argv, std::function<void()> tidySettings)
{
    // Before anything starts a program that could inherit them.
    Relauncher::adoptLifeline();
    const qint64 predecessor = Relauncher::adoptPredecessor();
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

    // Nothing of the start-up runs, and no per-user file is touched, before the session is
    // this copy's.
    SessionInstance session(QString::fromLatin1(sessionName), QDBusConnection::sessionBus(), qEnvironmentVariable("XDG_RUNTIME_DIR"));
    QObject::connect(&session, &SessionInstance::activationRequested, &delegate, &AppDelegate::handleReopen);
    startTask(&delegate, [&session, &delegate, predecessor]() -> QCoro::Task<> {
        const SessionInstance::Claim claim = co_await session.claim(predecessor);
        if (claim == SessionInstance::Claim::unchecked)
            qInfo().noquote() << "[App] running without the check for another copy in this session";
        if (claim == SessionInstance::Claim::owned || claim == SessionInstance::Claim::unchecked) {
            delegate.applicationDidFinishLaunching();
            co_return;
        }
        QCoreApplication::exit(endWithoutRunning(claim));
    });
    return app.exec();
}

} // namespace WexloBarApp
