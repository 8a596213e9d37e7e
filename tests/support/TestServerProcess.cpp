/*
 * Gives the test suite's own servers the pieces they share: a loopback port picked by the kernel,
 * random hex text, a parse of /proc/<pid>/stat, a polling loop, the user to run as, a bounded
 * child-process run and a watchdog process. Every failure is turned into a std::runtime_error
 * through failure(), so any of them ends the calling test. ServerUser::forServers decides once
 * whether servers run as this process's user or as the postgres account; command() and give() act
 * only in the root case. Watchdog forks a detached /bin/sh whose standard input is a pipe held by
 * this process, and closing that pipe lets the script go on.
 */
#include "tests/support/TestServerProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>

namespace TestServerProcess {

std::runtime_error failure(const QString &message)
{
    // toStdString converts through UTF-8, so non-ASCII text in the message reaches what() intact.
    return std::runtime_error(message.toStdString());
}

quint16 freeLoopbackPort()
{
    // SOCK_CLOEXEC keeps this short-lived descriptor out of any child forked while it is open.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw failure(QStringLiteral("no socket for a free port"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    // Port 0 in the zero-initialised address asks bind for any free port; getsockname then reads
    // back the one the kernel chose.
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                    && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(fd);
    // The descriptor is already closed whichever call failed, so this throw leaks nothing, and the
    // port is free again for the server.
    if (!ok)
        throw failure(QStringLiteral("no free port on 127.0.0.1"));
    // sin_port is in network byte order; ntohs gives the host-order number.
    return ntohs(address.sin_port);
}

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    // fillRange writes bytes / 4 whole 32-bit words into the buffer; toHex then doubles the
    // length, so 16 bytes come back as 32 hex digits.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

std::optional<ProcessStat> processStat(pid_t pid)
{
    // Failing to open the file means the process is gone, which the caller sees as nullopt.
    QFile file(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray line = file.readAll();
    // The name in parentheses may hold spaces and parentheses: the fields follow the last ')'.
    const qsizetype nameEnd = line.lastIndexOf(')');
    // After ") " come the state and then the parent pid; for "123 (a b) S 1 ..." the slice is "S 1
    // ...", giving state 'S' and parent 1.
    const QList<QByteArray> fields = line.mid(nameEnd + 2).split(' ');
    // A line with no ')' or too few fields is treated like a vanished process.
    if (nameEnd < 0 || fields.size() < 2 || fields[0].isEmpty())
        return std::nullopt;
    return ProcessStat{fields[0][0], pid_t(fields[1].toInt())};
}

QString lastLines(const QString &text, int lines)
{
    QStringList all = text.split(QLatin1Char('\n'));
    // With fewer lines than asked, max keeps the start at 0 and the whole text comes back; a
    // trailing newline counts as an empty last line.
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

bool pollUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    // done is asked before the clock, so it runs at least once even with a zero timeout, and a
    // condition already true returns without sleeping.
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        // Sleeping 5 ms between checks avoids spinning a core while keeping the lag after done
        // turns true small.
        QThread::msleep(5);
    }
    return true;
}

ServerUser ServerUser::forServers()
{
    ServerUser user;
    // Only an effective uid of 0 counts as root; otherwise the servers run as this process's own
    // effective uid and gid.
    user.m_root = ::geteuid() == 0;
    if (!user.m_root) {
        user.m_uid = ::geteuid();
        user.m_gid = ::getegid();
        return user;
    }
    // getpwnam returns static storage, so the ids are copied out at once.
    const passwd *postgres = ::getpwnam("postgres");
    if (!postgres)
        throw failure(QStringLiteral("running as root, the test servers need the postgres user (Debian's postgresql package makes it)"));
    user.m_uid = postgres->pw_uid;
    user.m_gid = postgres->pw_gid;
    return user;
}

QStringList ServerUser::command(const QString &program) const
{
    if (!m_root)
        return {program};
    // setpriv switches real and effective uid and gid and sets the user's supplementary groups
    // before exec; "--" keeps program from being read as a setpriv option.
    return {QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=%1").arg(m_uid), QStringLiteral("--regid=%1").arg(m_gid),
            QStringLiteral("--init-groups"), QStringLiteral("--"), program};
}

void ServerUser::give(const QString &path) const
{
    // Outside root this does nothing, since the servers then run as this process's own user.
    if (m_root && ::chown(QFile::encodeName(path).constData(), m_uid, m_gid) != 0)
        throw failure(QStringLiteral("cannot give %1 to the postgres user").arg(path));
}

QString run(const QStringList &command, const QString &what, int timeoutMs, const QProcessEnvironment &environment,
            const QByteArray &input, const std::function<void()> &childSetup)
{
    QProcess process;
    process.setProcessEnvironment(environment);
    // Running in / keeps the child independent of the test's current directory.
    process.setWorkingDirectory(QDir::rootPath());
    // The modifier runs in the forked child just before exec, so only async-signal-safe calls
    // belong in it.
    if (childSetup)
        process.setChildProcessModifier(childSetup);
    process.start(command.front(), command.mid(1));
    // A program that cannot start throws after at most 10 s, separately from timeoutMs.
    if (!process.waitForStarted(10000))
        throw failure(what + QStringLiteral(" does not start: ") + process.errorString());
    if (!input.isEmpty())
        process.write(input);
    // Closing the write channel gives the child end-of-file on standard input even with no input,
    // so a program reading it does not hang until the time-out.
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        // The killed child is reaped, waiting up to 5 s, before the throw.
        process.waitForFinished(5000);
        // timeoutMs / 1000 rounds down, so a 1500 ms limit reads as 1 s.
        throw failure(what + QStringLiteral(" did not finish within %1 s").arg(timeoutMs / 1000));
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    // A crash or any non-zero exit code fails; only then is the error output read for the message.
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw failure(what + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError()).trimmed());
    return out;
}

Watchdog::Watchdog(const QString &name, const char *script, const QStringList &arguments)
{
    int fds[2];
    // O_CLOEXEC keeps both ends out of other children; dup2 in the child clears the flag on the
    // new descriptor 0.
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw failure(QStringLiteral("no pipe for the %1").arg(name));

    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    QStringList all{QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromLatin1(script), name};
    // sh -c takes the first argument after the script as $0, so name becomes $0 and arguments
    // become $1, $2, ...
    all << arguments;
    std::vector<std::string> strings;
    for (const QString &argument : all)
        strings.push_back(QFile::encodeName(argument).toStdString());
    // argv points into strings, which must stay alive until execv.
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    // On a failed fork both pipe ends are closed before throwing.
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw failure(QStringLiteral("cannot start the %1").arg(name));
    }
    if (pid == 0) {
        ::dup2(fds[0], 0);
        // Output and errors go to /dev/null so the script writes nothing into the test's output.
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::syscall(SYS_close_range, 3u, ~0u, 0u); // nothing of the test process stays open through it
        ::setsid();                              // out of the test's process group, which a time-out kills
        ::execv("/bin/sh", argv.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    // The read end is closed here so end-of-file reaches the script only when the last write end
    // closes, which the kernel does however this process ends.
    m_pipe = fds[1];
    m_pid = pid;
}

Watchdog::~Watchdog()
{
    ::close(m_pipe);
    // Closing the write end first gives the script end-of-file; then the child is polled every 20
    // ms, at most 1500 times (about 30 s).
    for (int waited = 0; waited < 30000; waited += 20) {
        const pid_t done = ::waitpid(m_pid, nullptr, WNOHANG);
        // WNOHANG makes waitpid return 0 while the child runs; a reaped child or any error but
        // EINTR stops the wait.
        if (done == m_pid || (done < 0 && errno != EINTR))
            return;
        ::usleep(20000);
    }
}

} // namespace TestServerProcess
