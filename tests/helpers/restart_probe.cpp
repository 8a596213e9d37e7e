// A program to restart. Each start appends one line to $WEXLOBAR_PROBE_LOG:
//   <pid> <tab> <own path> <tab> <the setting "probeSetting" from the standard settings store>
// then waits (up to 20 s) to be killed.
#include "WexloBar/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QTimer>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WexloBar"));
    const QString log = qEnvironmentVariable("WEXLOBAR_PROBE_LOG");
    if (log.isEmpty())
        return 2;
    const QString setting = UserDefaults::standard().stringValue(QStringLiteral("probeSetting")).value_or(QStringLiteral("-"));
    QFile file(log);
    if (!file.open(QIODevice::Append | QIODevice::Text))
        return 3;
    file.write(QStringLiteral("%1\t%2\t%3\n").arg(QCoreApplication::applicationPid()).arg(QCoreApplication::applicationFilePath(), setting).toUtf8());
    file.close();
    QTimer::singleShot(20000, &app, &QCoreApplication::quit);
    return app.exec();
}
