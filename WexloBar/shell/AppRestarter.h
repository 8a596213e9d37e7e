#pragma once

#include <QString>
#include <QStringList>

// Restarts a program by handing the job to a detached /bin/sh: it kills the process with
// signal 9 after 0.1 s and starts the program again 0.3 s later. The process id and the path
// reach the shell as positional arguments, so no character of the path is interpreted.
namespace AppRestarter {

// The shell's script; "$1" is the process id, "$2" the program's path.
QString script();
// The arguments for /bin/sh.
QStringList arguments(qint64 pid, const QString &programPath);
// Starts the shell (Relauncher: null standard streams, the starter's lifeline handed on). False
// when the shell could not be started (the caller drops it: nothing happens).
bool restart(qint64 pid, const QString &programPath);

} // namespace AppRestarter
