#include "WexloBar/shell/AppRestarter.h"

#include <QProcess>

namespace AppRestarter {

QString script()
{
    // exec: the restarted program replaces the shell, which has nothing more to do.
    return QStringLiteral("sleep 0.1; kill -9 \"$1\"; sleep 0.3; exec \"$2\" </dev/null >/dev/null 2>&1");
}

QStringList arguments(qint64 pid, const QString &programPath)
{
    return {QStringLiteral("-c"), script(), QStringLiteral("sh"), QString::number(pid), programPath};
}

bool restart(qint64 pid, const QString &programPath)
{
    // The settings store writes and syncs every assignment at once, so nothing is pending
    // here; the signal 9 below skips every exit handler.
    QProcess process;
    process.setProgram(QStringLiteral("/bin/sh"));
    process.setArguments(arguments(pid, programPath));
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    return process.startDetached();
}

} // namespace AppRestarter
