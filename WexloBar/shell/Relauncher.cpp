/*
 * Carries two values across a relaunch through the environment: the lifeline descriptor and the
 * predecessor's process id. At start, adoptLifeline and adoptPredecessor read each variable and
 * remove it. adoptLifeline keeps the descriptor in g_lifeline with close-on-exec set. startShell
 * then spawns /bin/sh with null standard streams and default signals. It clears close-on-exec on
 * the lifeline for that child only, and passes both variables on. adoptLifeline must run before
 * startShell for the lifeline to be handed on.
 */
#include "WexloBar/shell/Relauncher.h"

#include <QByteArray>
#include <QFile>

#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <unistd.h>

extern char **environ;

namespace Relauncher {

namespace {

// A value of -1 means no lifeline was adopted.
int g_lifeline = -1;

// Frees the spawn's attributes and file actions on every way out.
struct SpawnSetup
{
    // Initialised in the constructor and destroyed in the destructor, so each early return in
    // startShell frees both.
    SpawnSetup()
    {
        posix_spawn_file_actions_init(&actions);
        posix_spawnattr_init(&attributes);
    }
    ~SpawnSetup()
    {
        posix_spawn_file_actions_destroy(&actions);
        posix_spawnattr_destroy(&attributes);
    }
    SpawnSetup(const SpawnSetup &) = delete;
    SpawnSetup &operator=(const SpawnSetup &) = delete;

    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
};

} // namespace

void adoptLifeline()
{
    // Reset first, so that every early return leaves no lifeline.
    g_lifeline = -1;
    const QByteArray value = qgetenv(lifelineVariable);
    // Removed before parsing, so even an invalid value never reaches later children.
    qunsetenv(lifelineVariable);
    bool ok = false;
    const int fd = value.toInt(&ok);
    // Descriptors 0 to 2 are the standard streams and are refused: "2" is rejected, while "7" is
    // accepted.
    if (!ok || fd <= STDERR_FILENO)
        return;
    const int flags = ::fcntl(fd, F_GETFD);
    // F_GETFD fails when the descriptor is not open, and then no lifeline is kept.
    if (flags == -1 || ::fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == -1)
        return;
    g_lifeline = fd;
}

int lifeline()
{
    return g_lifeline;
}

qint64 adoptPredecessor()
{
    const QByteArray value = qgetenv(predecessorVariable);
    qunsetenv(predecessorVariable);
    bool ok = false;
    const qint64 pid = value.toLongLong(&ok);
    // Values such as "0", "-5" or "abc" all give 0.
    return ok && pid > 0 ? pid : 0;
}

bool startShell(const QStringList &arguments)
{
    SpawnSetup setup;
    static const char nullDevice[] = "/dev/null";
    // All three standard streams of the child open the null device.
    if (posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, nullDevice, O_RDONLY, 0) != 0
        || posix_spawn_file_actions_addopen(&setup.actions, STDOUT_FILENO, nullDevice, O_WRONLY, 0) != 0
        || posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, nullDevice, O_WRONLY, 0) != 0)
        return false;
    // A dup2 onto itself clears close-on-exec in the child only (POSIX; glibc since 2.29).
    if (g_lifeline >= 0 && posix_spawn_file_actions_adddup2(&setup.actions, g_lifeline, g_lifeline) != 0)
        return false;
    // Signals ignored or blocked here (SIGPIPE) start at their defaults in the shell.
    sigset_t none;
    sigset_t all;
    sigemptyset(&none);
    sigfillset(&all);
    // An empty mask, plus the default action for every signal, gives the shell an unaltered signal
    // state.
    if (posix_spawnattr_setsigmask(&setup.attributes, &none) != 0 || posix_spawnattr_setsigdefault(&setup.attributes, &all) != 0
        || posix_spawnattr_setflags(&setup.attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF) != 0)
        return false;

    std::vector<QByteArray> argumentBytes{QByteArrayLiteral("/bin/sh")};
    for (const QString &argument : arguments)
        argumentBytes.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    // Pointers are taken only after argumentBytes is complete, so no reallocation can invalidate
    // them.
    for (QByteArray &argument : argumentBytes)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    QByteArray lifelineEntry;
    // The trailing '=' stops the prefix test from matching a longer variable name.
    const QByteArray predecessorName = QByteArray(predecessorVariable) + '=';
    QByteArray predecessorEntry = predecessorName + QByteArray::number(qint64(::getpid()));
    std::vector<char *> envp;
    for (char **entry = environ; *entry; ++entry) {
        // An inherited one would name a copy long gone, and come first.
        if (qstrncmp(*entry, predecessorName.constData(), size_t(predecessorName.size())) != 0)
            envp.push_back(*entry);
    }
    // The entry buffers stay alive until posix_spawn has copied them.
    envp.push_back(predecessorEntry.data());
    if (g_lifeline >= 0) {
        lifelineEntry = QByteArray(lifelineVariable) + '=' + QByteArray::number(g_lifeline);
        envp.push_back(lifelineEntry.data());
    }
    envp.push_back(nullptr);

    // Never waited for: the shell ends this process (a restart) or outlives it (a move).
    pid_t pid = 0;
    // argv[0] is used as the path as given; posix_spawn does not search PATH.
    return posix_spawn(&pid, argv[0], &setup.actions, &setup.attributes, argv.data(), envp.data()) == 0;
}

} // namespace Relauncher
