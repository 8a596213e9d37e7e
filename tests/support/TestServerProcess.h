#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <functional>
#include <optional>
#include <stdexcept>

// What the tests' own servers (PostgreSQL, PgBouncer) share: a free port, the user they run as,
// a bounded run of a program, and a watchdog that cleans up after this process however it ends.
// A failure throws std::runtime_error, which fails the test.
namespace TestServerProcess {

std::runtime_error failure(const QString &message);

// A port the kernel has free on 127.0.0.1 now; another process may take it before the server
// binds it, which the servers' start-ups retry.
quint16 freeLoopbackPort();

QString randomHex(int bytes);
QString lastLines(const QString &text, int lines = 15);

// Whether `done` holds within `timeoutMs`, asked every few milliseconds.
bool pollUntil(const std::function<bool()> &done, int timeoutMs);

// What /proc/<pid>/stat says of a process: its state ('T' stopped, 'S' sleeping, 'Z' a zombie)
// and its parent.
struct ProcessStat
{
    char state = 0;
    pid_t parent = 0;
};
// None once the process is gone.
std::optional<ProcessStat> processStat(pid_t pid);

// PostgreSQL and PgBouncer both refuse to run as root: then they run as Debian's postgres user,
// otherwise as this process's own user.
class ServerUser
{
public:
    static ServerUser forServers();

    bool isRoot() const { return m_root; }
    uid_t uid() const { return m_uid; }
    gid_t gid() const { return m_gid; }
    // The command line that runs `program` as this user.
    QStringList command(const QString &program) const;
    // Makes `path` (a folder or file made by this process) the user's, so the server may use it.
    void give(const QString &path) const;

private:
    bool m_root = false;
    uid_t m_uid = 0;
    gid_t m_gid = 0;
};

// Runs `command` to its end within `timeoutMs` in `/` and returns its standard output; one that
// fails, or does not finish in time (it is killed), throws with `what` and its error output.
// `childSetup` runs in the child before the program starts (only async-signal-safe calls).
QString run(const QStringList &command, const QString &what, int timeoutMs, const QProcessEnvironment &environment,
            const QByteArray &input = {}, const std::function<void()> &childSetup = {});

// A process that runs a /bin/sh `script` once this process is gone, however it ends (a normal
// exit, a crash, SIGKILL by a time-out): it reads its standard input, a pipe only this process
// writes, to its end first. `arguments` are the script's $1, $2, ...; its $0 is `name`. It runs
// in a session of its own, so a time-out that kills the test's process group spares it.
class Watchdog
{
public:
    Watchdog(const QString &name, const char *script, const QStringList &arguments);
    // Lets the script run and waits (up to 30 s) for it to finish, so nothing is left behind
    // when this process ends normally.
    ~Watchdog();
    Watchdog(const Watchdog &) = delete;
    Watchdog &operator=(const Watchdog &) = delete;

private:
    int m_pipe = -1; // our end: the script acts once it closes
    pid_t m_pid = -1;
};

} // namespace TestServerProcess
