#include "WexloBar/shell/AppRestarter.h"

#include "WexloBar/shell/Relauncher.h"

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
    return Relauncher::startShell(arguments(pid, programPath));
}

} // namespace AppRestarter
