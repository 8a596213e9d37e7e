#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/BuildSettings.h"

#include <QCoreApplication>
#include <QDebug>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WexloBar"));
    QCoreApplication::setApplicationVersion(BuildSettings::appVersion());

    StatusManager monitor;
    QObject::connect(&monitor, &StatusManager::servicesChanged, &monitor, [&monitor] {
        qInfo().noquote() << "[main] services:" << monitor.services().size()
                          << "active:" << monitor.activeServices().size();
    });
    QObject::connect(&monitor, &StatusManager::proxyStatusChanged, &monitor, [&monitor] {
        static const char *names[] = {"connected", "unreachable", "stale"};
        qInfo().noquote() << "[main] proxy:" << names[int(monitor.proxyStatus())];
    });
    qInfo().noquote() << "[main] WexloBar" << BuildSettings::appVersion() << "watching" << monitor.proxyURL().toString();
    return app.exec();
}
