#include "tests/support/PgBouncerTestServer.h"

#include "tests/support/PostgresTestServer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <cerrno>

namespace {

using TestServerProcess::failure;
using TestServerProcess::pollUntil;

const QString kProgram = QStringLiteral("/usr/sbin/pgbouncer");
constexpr int kCommandTimeoutMs = 60000;
constexpr int kStartTimeoutMs = 15000;
// Open files it needs beside its clients: server connections (the server allows 300), its
// listening sockets and its log.
constexpr int kFileMargin = 400;
// What the child is given: room for a few thousand clients.
constexpr rlim_t kWantedFileLimit = 8192;
const QString kAdminUser = QStringLiteral("postgres");

QString readFrom(const QString &path, qint64 offset)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || !file.seek(offset))
        return {};
    return QString::fromUtf8(file.readAll());
}

// The soft limit raised as far as the hard one allows (root may raise the hard one too).
rlimit childFileLimit(bool root)
{
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0)
        throw failure(QStringLiteral("cannot read the open-file limit"));
    if (root && limit.rlim_max != RLIM_INFINITY)
        limit.rlim_max = std::max(limit.rlim_max, kWantedFileLimit);
    limit.rlim_cur = std::min(std::max(limit.rlim_cur, kWantedFileLimit), limit.rlim_max);
    return limit;
}

// The open-file limit PgBouncer says at its start it runs with ("kernel file descriptor limit: N").
int loggedFileLimit(const QString &log)
{
    static const QRegularExpression line(QStringLiteral("kernel file descriptor limit: (\\d+)"));
    const QRegularExpressionMatch match = line.match(log);
    return match.hasMatch() ? match.captured(1).toInt() : 0;
}

} // namespace

PgBouncerTestServer &PgBouncerTestServer::instance()
{
    static PgBouncerTestServer pooler;
    return pooler;
}

PgBouncerTestServer::PgBouncerTestServer()
{
    // The server first, so that it outlives PgBouncer at the end of the process.
    m_serverPort = PostgresTestServer::instance().port();
    if (!QFileInfo(kProgram).isExecutable())
        throw failure(QStringLiteral("PgBouncer is not at %1: scripts/install-deps.sh installs Debian's pgbouncer package, "
                                     "which the tests of the shared store behind a pooler need")
                          .arg(kProgram));
    m_user = TestServerProcess::ServerUser::forServers();

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/wexlobar-pgbouncer-XXXXXX"));
    if (!dir.isValid())
        throw failure(QStringLiteral("no temporary folder for PgBouncer"));
    dir.setAutoRemove(false); // the watchdog removes it, also when this process is killed
    m_folder = dir.path();
    m_user.give(m_folder);
    startWatchdog(); // from here, a failure leaves nothing behind: the watchdog member cleans up

    m_adminPassword = TestServerProcess::randomHex(24);
    writeAuthFile();
    QString log;
    for (int attempt = 0;; ++attempt) {
        m_port = TestServerProcess::freeLoopbackPort();
        writeConfig();
        if (tryStart(&log))
            break;
        // Another process took the port between our look and PgBouncer's bind.
        if (!log.contains(QLatin1String("Address already in use")) || attempt == 20)
            throw failure(QStringLiteral("PgBouncer does not start:\n") + TestServerProcess::lastLines(log));
    }
    m_fileLimit = loggedFileLimit(log);
    if (m_fileLimit < kMaxClientConnections + kFileMargin)
        throw failure(QStringLiteral("PgBouncer may open only %1 files, too few for %2 clients: raise the hard limit (ulimit -Hn)")
                          .arg(m_fileLimit)
                          .arg(kMaxClientConnections));
}

void PgBouncerTestServer::startWatchdog()
{
    // Once this process is gone: PgBouncer's immediate shutdown (SIGTERM), SIGKILL if it is
    // still there after 10 s, and the folder removed. Only a process named pgbouncer is
    // signalled, as the pid file may be stale.
    static const char script[] =
        "dir=$1\n"
        "cat >/dev/null\n" // until every writer of the pipe (this process) is gone
        "cd /\n"
        "alive() {\n"
        "  read -r line < \"/proc/$1/stat\" || return 1\n"
        "  case $line in \"$1 (pgbouncer) Z\"*|\"$1 (pgbouncer) X\"*) return 1 ;; \"$1 (pgbouncer) \"*) return 0 ;; esac\n"
        "  return 1\n"
        "}\n"
        "if read -r pid < \"$dir/pgbouncer.pid\" && alive \"$pid\"; then\n"
        "  kill -TERM \"$pid\"\n"
        "  tries=0\n"
        "  while alive \"$pid\" && [ $tries -lt 100 ]; do sleep 0.1; tries=$((tries + 1)); done\n"
        "  alive \"$pid\" && kill -KILL \"$pid\"\n"
        "fi\n"
        "rm -rf -- \"$dir\"\n";
    m_watchdog.emplace(QStringLiteral("wexlobar-pgbouncer-watchdog"), script, QStringList{m_folder});
}

void PgBouncerTestServer::writeOwnedFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw failure(QStringLiteral("cannot write PgBouncer's ") + QFileInfo(path).fileName());
    file.close();
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner); // it holds passwords
    m_user.give(path);
}

void PgBouncerTestServer::writeAuthFile()
{
    // The application's role with the server's own SCRAM secret, as an administrator copies it
    // from pg_authid: PgBouncer checks a client's login against it without deriving a key of its
    // own (each costs milliseconds, which a thousand clients add up), and logs in to the server
    // with the client's proof. The admin console's user logs in nowhere else: a plain password.
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString secret = server.sql(QStringLiteral("postgres"),
                                      QStringLiteral("SELECT rolpassword FROM pg_authid WHERE rolname = '%1';").arg(PostgresTestServer::appRole()));
    if (!secret.startsWith(QLatin1String("SCRAM-SHA-256$")))
        throw failure(QStringLiteral("the application's role has no SCRAM secret on the test server"));
    writeOwnedFile(m_folder + QStringLiteral("/userlist.txt"),
                   QStringLiteral("\"%1\" \"%2\"\n\"%3\" \"%4\"\n").arg(PostgresTestServer::appRole(), secret, kAdminUser, m_adminPassword).toUtf8());
}

void PgBouncerTestServer::writeConfig()
{
    // Transaction pooling runs no reset query: a server connection goes from one client to the
    // next as it is. No startup parameter is ignored: libpq sends only ones PgBouncer tracks
    // (application_name, client_encoding), and a client that sends others (options) is refused
    // here as by a pooler in production. A failed server login is tried again after a second,
    // not 15, so that a test's server restart does not hold new clients off for long.
    writeOwnedFile(m_folder + QStringLiteral("/pgbouncer.ini"),
                   QStringLiteral("[databases]\n"
                                  "* = host=127.0.0.1 port=%1\n"
                                  "\n"
                                  "[pgbouncer]\n"
                                  "listen_addr = 127.0.0.1\n"
                                  "listen_port = %2\n"
                                  "listen_backlog = 4096\n"
                                  "unix_socket_dir = %3\n"
                                  "logfile = %3/pgbouncer.log\n"
                                  "pidfile = %3/pgbouncer.pid\n"
                                  "auth_type = scram-sha-256\n"
                                  "auth_file = %3/userlist.txt\n"
                                  "admin_users = %4\n"
                                  "pool_mode = transaction\n"
                                  "server_reset_query =\n"
                                  "server_login_retry = 1\n"
                                  "default_pool_size = %5\n"
                                  "max_client_conn = %6\n"
                                  "client_idle_timeout = %7\n"
                                  "log_stats = 0\n")
                       .arg(m_settings.serverPort ? m_settings.serverPort : m_serverPort)
                       .arg(m_port)
                       .arg(m_folder, kAdminUser)
                       .arg(m_settings.defaultPoolSize)
                       .arg(m_settings.maxClientConnections)
                       .arg(m_settings.clientIdleTimeout)
                       .toUtf8());
}

std::optional<pid_t> PgBouncerTestServer::runningPid() const
{
    QFile file(m_folder + QStringLiteral("/pgbouncer.pid"));
    const pid_t pid = file.open(QIODevice::ReadOnly) ? pid_t(file.readLine().trimmed().toInt()) : 0;
    if (pid <= 0 || ::kill(pid, 0) != 0)
        return std::nullopt;
    return pid;
}

bool PgBouncerTestServer::tryStart(QString *log)
{
    const QString logPath = m_folder + QStringLiteral("/pgbouncer.log");
    const qint64 before = QFileInfo(logPath).size();
    const rlimit limit = childFileLimit(m_user.isRoot());
    try {
        // It refuses to run as root. The daemon's parent returns before it listens.
        TestServerProcess::run(m_user.command(kProgram) << QStringLiteral("--daemon") << QStringLiteral("--quiet")
                                                        << m_folder + QStringLiteral("/pgbouncer.ini"),
                               QStringLiteral("pgbouncer"), kCommandTimeoutMs, PostgresTestServer::cleanClientEnvironment(), {},
                               [limit] { ::setrlimit(RLIMIT_NOFILE, &limit); });
    } catch (const std::runtime_error &error) {
        *log = QString::fromUtf8(error.what()) + QLatin1Char('\n') + readFrom(logPath, before);
        return false;
    }
    // It says in its log once it is up, and whether it bound the port; a FATAL one ends it.
    const auto settled = [&] {
        *log = readFrom(logPath, before);
        return log->contains(QLatin1String("FATAL")) || (log->contains(QLatin1String("process up")) && runningPid());
    };
    if (!pollUntil(settled, kStartTimeoutMs))
        throw failure(QStringLiteral("PgBouncer is not up within %1 s:\n").arg(kStartTimeoutMs / 1000) + TestServerProcess::lastLines(*log));
    if (log->contains(QLatin1String("FATAL")))
        return false;
    if (!log->contains(QStringLiteral("listening on 127.0.0.1:%1").arg(m_port))) {
        stopAfterFailedStart(); // it keeps running on its unix socket alone
        return false;
    }
    return true;
}

void PgBouncerTestServer::stopAfterFailedStart()
{
    const std::optional<pid_t> pid = runningPid();
    if (!pid)
        return;
    ::kill(*pid, SIGTERM);
    if (!pollUntil([&] { return !runningPid(); }, kStartTimeoutMs))
        throw failure(QStringLiteral("PgBouncer, up without its port, does not stop"));
}

QString PgBouncerTestServer::runAdmin(const QStringList &arguments, const QString &what)
{
    QProcessEnvironment environment = PostgresTestServer::cleanClientEnvironment();
    environment.insert(QStringLiteral("PGPASSWORD"), m_adminPassword);
    const QString uri = QStringLiteral("postgresql://%1@/pgbouncer?host=%2&port=%3")
                            .arg(kAdminUser, QString::fromLatin1(QUrl::toPercentEncoding(m_folder, "/")))
                            .arg(m_port);
    const QStringList command = QStringList{PostgresTestServer::instance().programPath(QStringLiteral("psql")), QStringLiteral("-X"),
                                            QStringLiteral("-q"), QStringLiteral("-w"), QStringLiteral("-v"),
                                            QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), uri}
                                + arguments;
    QString out = TestServerProcess::run(command, what, kCommandTimeoutMs, environment);
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QString PgBouncerTestServer::adminQuery(const QString &command)
{
    return runAdmin({QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-c"), command},
                    QStringLiteral("%1 on PgBouncer's admin console").arg(command));
}

QList<QHash<QString, QString>> PgBouncerTestServer::adminRows(const QString &command)
{
    // A separator that no value holds.
    const QString separator = QStringLiteral("\x1f");
    const QStringList lines = runAdmin({QStringLiteral("-A"), QStringLiteral("-F"), separator, QStringLiteral("-P"),
                                        QStringLiteral("footer=off"), QStringLiteral("-c"), command},
                                       QStringLiteral("%1 on PgBouncer's admin console").arg(command))
                                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QList<QHash<QString, QString>> rows;
    if (lines.isEmpty())
        return rows;
    const QStringList columns = lines.front().split(separator);
    for (const QString &line : lines.mid(1)) {
        const QStringList values = line.split(separator);
        if (values.size() != columns.size())
            throw failure(QStringLiteral("a row of %1 does not match its columns: %2").arg(command, line));
        QHash<QString, QString> row;
        for (qsizetype i = 0; i < columns.size(); ++i)
            row.insert(columns[i], values[i]);
        rows.append(row);
    }
    return rows;
}

int PgBouncerTestServer::serverConnectionCount(const QString &database)
{
    const QList<QHash<QString, QString>> servers = adminRows(QStringLiteral("SHOW SERVERS"));
    return int(std::count_if(servers.begin(), servers.end(), [&](const QHash<QString, QString> &row) {
        return row.value(QStringLiteral("database")) == database;
    }));
}

void PgBouncerTestServer::apply(const Settings &settings)
{
    const Settings before = m_settings;
    m_settings = settings;
    try {
        writeConfig();
        adminQuery(QStringLiteral("RELOAD"));
    } catch (...) {
        m_settings = before;
        writeConfig();
        throw;
    }
}

void PgBouncerTestServer::setDefaultPoolSize(int size)
{
    if (size < 1)
        throw failure(QStringLiteral("a pool of %1 server connections").arg(size));
    Settings settings = m_settings;
    settings.defaultPoolSize = size;
    apply(settings);
}

void PgBouncerTestServer::setMaxClientConnections(int count)
{
    if (count < 1 || count + kFileMargin > m_fileLimit)
        throw failure(QStringLiteral("PgBouncer may open %1 files, not enough for %2 clients").arg(m_fileLimit).arg(count));
    Settings settings = m_settings;
    settings.maxClientConnections = count;
    apply(settings);
}

void PgBouncerTestServer::setClientIdleTimeout(int seconds)
{
    if (seconds < 0)
        throw failure(QStringLiteral("a client idle time-out of %1 s").arg(seconds));
    Settings settings = m_settings;
    settings.clientIdleTimeout = seconds;
    apply(settings);
}

void PgBouncerTestServer::setServerPort(quint16 port)
{
    Settings settings = m_settings;
    settings.serverPort = port;
    apply(settings);
}

void PgBouncerTestServer::restoreSettings()
{
    apply(Settings{});
}

QString PgBouncerTestServer::appUri(const QString &database) const
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3").arg(PostgresTestServer::appRole()).arg(m_port).arg(database);
}

QString PgBouncerTestServer::appUriWithPassword(const QString &database) const
{
    return QStringLiteral("postgresql://%1:%2@127.0.0.1:%3/%4")
        .arg(PostgresTestServer::appRole(), PostgresTestServer::instance().appPassword())
        .arg(m_port)
        .arg(database);
}
