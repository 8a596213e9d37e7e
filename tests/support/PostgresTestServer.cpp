#include "tests/support/PostgresTestServer.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrl>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <pwd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#ifndef WEXLOBAR_POSTGRES_SCHEMA
#error "WEXLOBAR_POSTGRES_SCHEMA names the document store's SQL file"
#endif

namespace {

constexpr int kCommandTimeoutMs = 60000;

std::runtime_error failure(const QString &message)
{
    return std::runtime_error(message.toStdString());
}

// The newest installed major version's server programs: /usr/lib/postgresql/<version>/bin.
QString findBinDir()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    std::sort(versions.begin(), versions.end(), [&](const QString &a, const QString &b) { return numeric.compare(a, b) > 0; });
    for (const QString &version : versions) {
        const QString bin = root.filePath(version + QStringLiteral("/bin"));
        if (QFile::exists(bin + QStringLiteral("/initdb")) && QFile::exists(bin + QStringLiteral("/pg_ctl"))
            && QFile::exists(bin + QStringLiteral("/postgres")) && QFile::exists(bin + QStringLiteral("/psql")))
            return bin;
    }
    throw failure(QStringLiteral("PostgreSQL's server programs (initdb, pg_ctl, postgres, psql) are not under "
                                 "/usr/lib/postgresql/<version>/bin: scripts/install-deps.sh installs Debian's "
                                 "postgresql package, which the tests of the PostgreSQL document store need"));
}

// A port the kernel has free on 127.0.0.1 now; another process may take it before the server
// binds it, which the start-up retries.
quint16 freePort()
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        throw failure(QStringLiteral("no socket for a free port"));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    const bool ok = ::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0
                    && ::getsockname(fd, reinterpret_cast<sockaddr *>(&address), &length) == 0;
    ::close(fd);
    if (!ok)
        throw failure(QStringLiteral("no free port on 127.0.0.1"));
    return ntohs(address.sin_port);
}

QString randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(raw.data()), bytes / 4);
    return QString::fromLatin1(raw.toHex());
}

QString tail(const QString &text, int lines = 15)
{
    QStringList all = text.split(QLatin1Char('\n'));
    return all.mid(std::max<qsizetype>(0, all.size() - lines)).join(QLatin1Char('\n'));
}

} // namespace

PostgresTestServer &PostgresTestServer::instance()
{
    static PostgresTestServer server;
    return server;
}

PostgresTestServer::PostgresTestServer()
{
    m_binDir = findBinDir();
    m_asRoot = ::geteuid() == 0;
    if (m_asRoot) {
        // The server refuses to run as root: it runs as Debian's postgres user.
        const passwd *user = ::getpwnam("postgres");
        if (!user)
            throw failure(QStringLiteral("running as root, the test server needs the postgres user (Debian's postgresql package makes it)"));
        m_serverUid = user->pw_uid;
        m_serverGid = user->pw_gid;
    }

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/wexlobar-pg-XXXXXX"));
    if (!dir.isValid())
        throw failure(QStringLiteral("no temporary folder for the test server"));
    dir.setAutoRemove(false); // the watchdog removes it, also when this process is killed
    m_folder = dir.path();
    m_dataDir = m_folder + QStringLiteral("/data");
    if (m_asRoot && ::chown(QFile::encodeName(m_folder).constData(), m_serverUid, m_serverGid) != 0)
        throw failure(QStringLiteral("cannot give the test server's folder to the postgres user"));
    startWatchdog();

    try {
        run(runAs(m_binDir + QStringLiteral("/initdb"))
                << QStringLiteral("--no-sync") << QStringLiteral("--username=postgres") << QStringLiteral("--auth-local=trust")
                << QStringLiteral("--auth-host=scram-sha-256") << QStringLiteral("--encoding=UTF8") << QStringLiteral("--no-locale")
                << QStringLiteral("--pgdata=") + m_dataDir,
            QStringLiteral("initdb"), kCommandTimeoutMs);
        QFile conf(m_dataDir + QStringLiteral("/postgresql.conf"));
        if (!conf.open(QIODevice::Append) || conf.write("\ninclude 'wexlobar.conf'\n") < 0)
            throw failure(QStringLiteral("cannot write the test server's settings"));
        conf.close();

        QString log;
        for (int attempt = 0; !m_running; ++attempt) {
            m_port = freePort();
            writeSettings();
            if (tryStart(&log))
                break;
            // Another process took the port between our look and the server's bind.
            const bool clash = log.contains(QLatin1String("could not bind")) || log.contains(QLatin1String("Address already in use"));
            if (!clash || attempt == 20)
                throw failure(QStringLiteral("the PostgreSQL test server does not start:\n") + tail(log));
        }

        m_appPassword = randomHex(24);
        sql(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2';").arg(appRole(), m_appPassword));
    } catch (...) {
        ::close(m_watchdogPipe);
        ::waitpid(m_watchdog, nullptr, 0);
        throw;
    }
}

PostgresTestServer::~PostgresTestServer()
{
    // The watchdog stops the server and removes the folder once our end of its pipe closes;
    // waiting for it leaves nothing behind when this process ends.
    ::close(m_watchdogPipe);
    for (int waited = 0; waited < 30000; waited += 20) {
        const pid_t done = ::waitpid(m_watchdog, nullptr, WNOHANG);
        if (done == m_watchdog || (done < 0 && errno != EINTR))
            return;
        ::usleep(20000);
    }
}

void PostgresTestServer::startWatchdog()
{
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
        throw failure(QStringLiteral("no pipe for the test server's watchdog"));

    // Everything the child needs is made before fork: after it, only async-signal-safe calls.
    static const char script[] =
        "dir=$1; shift\n"
        "cat >/dev/null\n" // until every writer of the pipe (this process) is gone
        "cd /\n"
        "\"$@\" stop --pgdata=\"$dir/data\" --mode=immediate --wait --timeout=30 --silent\n"
        "rm -rf -- \"$dir\"\n";
    QStringList arguments{QStringLiteral("/bin/sh"), QStringLiteral("-c"), QString::fromLatin1(script),
                          QStringLiteral("wexlobar-pg-watchdog"), m_folder};
    arguments << runAs(m_binDir + QStringLiteral("/pg_ctl"));
    std::vector<std::string> strings;
    for (const QString &argument : arguments)
        strings.push_back(QFile::encodeName(argument).toStdString());
    std::vector<char *> argv;
    for (std::string &s : strings)
        argv.push_back(s.data());
    argv.push_back(nullptr);

    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        throw failure(QStringLiteral("cannot start the test server's watchdog"));
    }
    if (pid == 0) {
        ::dup2(fds[0], 0);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 1);
        ::dup2(null, 2);
        ::syscall(SYS_close_range, 3u, ~0u, 0u); // nothing of the test process stays open through it
        ::setsid();                              // out of the test's process group, which a time-out kills
        ::execv("/bin/sh", argv.data());
        ::_exit(127);
    }
    ::close(fds[0]);
    m_watchdogPipe = fds[1];
    m_watchdog = pid;
}

QStringList PostgresTestServer::runAs(const QString &program) const
{
    if (!m_asRoot)
        return {program};
    return {QStringLiteral("/usr/bin/setpriv"), QStringLiteral("--reuid=%1").arg(m_serverUid),
            QStringLiteral("--regid=%1").arg(m_serverGid), QStringLiteral("--init-groups"), QStringLiteral("--"), program};
}

QString PostgresTestServer::run(const QStringList &command, const QString &what, int timeoutMs, const QByteArray &input) const
{
    QProcess process;
    process.setProcessEnvironment(cleanClientEnvironment());
    process.setWorkingDirectory(QDir::rootPath());
    process.start(command.front(), command.mid(1));
    if (!process.waitForStarted(10000))
        throw failure(what + QStringLiteral(" does not start: ") + process.errorString());
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        process.waitForFinished(5000);
        throw failure(what + QStringLiteral(" did not finish within %1 s").arg(timeoutMs / 1000));
    }
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    if (process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0)
        throw failure(what + QStringLiteral(" failed: ") + QString::fromUtf8(process.readAllStandardError()).trimmed());
    return out;
}

void PostgresTestServer::writeSettings()
{
    QFile file(m_dataDir + QStringLiteral("/wexlobar.conf"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw failure(QStringLiteral("cannot write the test server's settings"));
    // Quick, not durable: the cluster is thrown away with the process.
    file.write(QStringLiteral("listen_addresses = '127.0.0.1'\n"
                              "port = %1\n"
                              "unix_socket_directories = '%2'\n"
                              "max_connections = 300\n"
                              "shared_buffers = 16MB\n"
                              "fsync = off\n"
                              "synchronous_commit = off\n"
                              "full_page_writes = off\n"
                              "huge_pages = off\n"
                              "dynamic_shared_memory_type = mmap\n"
                              "max_wal_size = 256MB\n"
                              "logging_collector = off\n")
                   .arg(m_port)
                   .arg(QString(m_folder).replace(QLatin1Char('\''), QStringLiteral("''")))
                   .toUtf8());
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

bool PostgresTestServer::tryStart(QString *log)
{
    const QString logPath = m_folder + QStringLiteral("/server.log");
    const qint64 before = QFileInfo(logPath).size();
    try {
        run(runAs(m_binDir + QStringLiteral("/pg_ctl"))
                << QStringLiteral("start") << QStringLiteral("--pgdata=") + m_dataDir << QStringLiteral("--log=") + logPath
                << QStringLiteral("--wait") << QStringLiteral("--timeout=60") << QStringLiteral("--silent"),
            QStringLiteral("pg_ctl start"), kCommandTimeoutMs + 10000);
        m_running = true;
        return true;
    } catch (const std::runtime_error &error) {
        QFile file(logPath);
        QString text = QString::fromUtf8(error.what());
        if (file.open(QIODevice::ReadOnly)) {
            file.seek(before);
            text += QLatin1Char('\n') + QString::fromUtf8(file.readAll());
        }
        *log = text;
        return false;
    }
}

void PostgresTestServer::stop()
{
    if (!m_running)
        return;
    run(runAs(m_binDir + QStringLiteral("/pg_ctl"))
            << QStringLiteral("stop") << QStringLiteral("--pgdata=") + m_dataDir << QStringLiteral("--mode=fast")
            << QStringLiteral("--wait") << QStringLiteral("--timeout=30") << QStringLiteral("--silent"),
        QStringLiteral("pg_ctl stop"), kCommandTimeoutMs);
    m_running = false;
}

void PostgresTestServer::start()
{
    if (m_running)
        return;
    QString log;
    if (!tryStart(&log))
        throw failure(QStringLiteral("the PostgreSQL test server does not start again on port %1:\n").arg(m_port) + tail(log));
}

QString PostgresTestServer::programPath(const QString &name) const
{
    return m_binDir + QLatin1Char('/') + name;
}

QProcessEnvironment PostgresTestServer::cleanClientEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("PG")))
            environment.remove(name);
    }
    return environment;
}

QString PostgresTestServer::sql(const QString &database, const QString &statement)
{
    QString out = run({programPath(QStringLiteral("psql")), QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"),
                       QStringLiteral("-q"), QStringLiteral("-w"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                       QStringLiteral("-d"), superuserUri(database), QStringLiteral("-f"), QStringLiteral("-")},
                      QStringLiteral("psql on %1").arg(database), kCommandTimeoutMs, statement.toUtf8());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QString PostgresTestServer::newDatabase()
{
    const QString name = QStringLiteral("wexlobar_test_%1").arg(++m_databases);
    // Only the application's role may connect, and it may only use schema public, not create in
    // it or make temporary tables: what each kind of database grants comes on top.
    sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1;"
                                                   "REVOKE ALL ON DATABASE %1 FROM PUBLIC;"
                                                   "GRANT CONNECT ON DATABASE %1 TO %2;")
                                        .arg(name, appRole()));
    sql(name, QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC;"
                             "GRANT USAGE ON SCHEMA public TO %1;")
                  .arg(appRole()));
    return name;
}

QString PostgresTestServer::createDatabase()
{
    const QString name = newDatabase();
    QFile schema(QStringLiteral(WEXLOBAR_POSTGRES_SCHEMA));
    if (!schema.open(QIODevice::ReadOnly))
        throw failure(QStringLiteral("the document store's SQL file does not open: ") + schema.fileName());
    sql(name, QString::fromUtf8(schema.readAll()));
    sql(name, QStringLiteral("GRANT SELECT, INSERT, UPDATE ON documents TO %1;").arg(appRole()));
    return name;
}

QString PostgresTestServer::createEmptyDatabase(SchemaRights rights)
{
    const QString name = newDatabase();
    if (rights == SchemaRights::AppMayCreate)
        sql(name, QStringLiteral("GRANT CREATE ON SCHEMA public TO %1;").arg(appRole()));
    return name;
}

QString PostgresTestServer::appUri(const QString &database) const
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(appRole()).arg(m_port).arg(database);
}

QString PostgresTestServer::appUriWithPassword(const QString &database) const
{
    return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4").arg(appRole(), m_appPassword).arg(m_port).arg(database);
}

QString PostgresTestServer::superuserUri(const QString &database) const
{
    return QStringLiteral("postgresql://postgres@/%1?host=%2&port=%3")
        .arg(database, QString::fromLatin1(QUrl::toPercentEncoding(m_folder, "/")))
        .arg(m_port);
}
