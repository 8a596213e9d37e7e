#pragma once

#include <QStringList>

// Starts the /bin/sh child that relaunches the program (a restart, or the start from its new
// place after a move) so that whatever started the first copy still serves the new one:
// - the child stays in this process's session and process group (QProcess::startDetached
//   would give it a session of its own), so a terminal's Ctrl+C reaches the relaunched copy
//   as it reached the first;
// - it keeps the lifeline, an inherited file descriptor named by WEXLOBAR_LIFELINE_FD. The
//   starter (scripts/run.sh) holds the pipe's other end and waits until every copy has closed
//   it. Only the relaunch gets it: every other program this process starts (a browser) would
//   otherwise hold it open long after the last copy quit;
// - it names this process to the new copy (WEXLOBAR_PREDECESSOR_PID), which may start while
//   this one still holds the desktop session: the new copy waits for this one to let go of it
//   instead of handing over to it (SessionInstance).
namespace Relauncher {

inline constexpr char lifelineVariable[] = "WEXLOBAR_LIFELINE_FD";
inline constexpr char predecessorVariable[] = "WEXLOBAR_PREDECESSOR_PID";

// Takes the lifeline from the environment, once at start before anything is started: it is
// closed on exec from then on and the variable is removed. Without one (or when the variable
// names no open descriptor), nothing is passed on.
void adoptLifeline();

// The lifeline taken at start, or -1.
int lifeline();

// The process id of the copy that relaunched this one, taken from the environment once at
// start (the variable is removed, so nothing this copy starts sees it); 0 when none did.
qint64 adoptPredecessor();

// Starts /bin/sh with `arguments`, its standard streams on the null device, the lifeline
// handed on and this process named as the predecessor. False when it could not be started.
bool startShell(const QStringList &arguments);

} // namespace Relauncher
