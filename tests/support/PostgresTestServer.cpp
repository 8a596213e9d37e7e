/*
 * Builds, runs and controls a throwaway PostgreSQL cluster for the tests. The constructor finds
 * the newest installed server programs and makes a temporary folder for the server's user. It then
 * arms a watchdog that stops the server and removes the folder once this process is gone, and runs
 * initdb. Next it retries pg_ctl start on fresh loopback ports until one binds, and finally
 * creates the application's role with a SCRAM secret. Later work goes through psql as the
 * superuser over the unix socket in that folder (sql()) or through pg_ctl as the server's user.
 * m_running and m_paused make repeated calls of stop(), start(), pause() and resume() do nothing.
 */
#include "tests/support/PostgresTestServer.h"

#include <QCollator>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QUrl>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

#ifndef WEXLOBAR_POSTGRES_SCHEMA
#error "WEXLOBAR_POSTGRES_SCHEMA names the document store's SQL file"
#endif

namespace {

using TestServerProcess::failure;
using TestServerProcess::pollUntil;
using TestServerProcess::ProcessStat;
using TestServerProcess::processStat;

// Bound on each external command (initdb, pg_ctl, psql); pg_ctl start gets 10 s more because it
// waits up to 60 s by itself.
constexpr int kCommandTimeoutMs = 60000;
// Bound on waiting for processes to react to a signal or for a reload to show; messages divide it
// by 1000 to print seconds.
constexpr int kSignalTimeoutMs = 10000;

// The newest installed major version's server programs: /usr/lib/postgresql/<version>/bin.
QString findBinDir()
{
    QDir root(QStringLiteral("/usr/lib/postgresql"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCollator numeric;
    numeric.setNumericMode(true);
    // Numeric collation, sorted descending, puts "16" before "9", which plain string order would
    // reverse; the first version with all four programs wins.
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

// The role's password as a SCRAM-SHA-256 secret (RFC 5802, as PostgreSQL stores it) derived with
// few iterations rather than the server's 4096: a client derives its key at every login, which
// costs milliseconds, more still when threads log in at once, and tests open thousands.
QString scramSecret(const QString &password)
{
    // The count is written into the secret, so the server verifies a login with the same 16
    // iterations.
    constexpr int kIterations = 16;
    QByteArray salt(16, Qt::Uninitialized);
    // Fills the 16 salt bytes as four 32-bit words.
    QRandomGenerator::system()->fillRange(reinterpret_cast<quint32 *>(salt.data()), salt.size() / 4);
    const auto hmac = [](const QByteArray &key, const QByteArray &message) {
        return QMessageAuthenticationCode::hash(message, key, QCryptographicHash::Sha256);
    };
    const QByteArray key = password.toUtf8();
    // PBKDF2's first block: HMAC of the salt followed by the big-endian block index 1; SHA-256's
    // 32-byte output needs only this one block.
    QByteArray block = hmac(key, salt + QByteArray::fromHex("00000001"));
    QByteArray salted = block;
    // Each further round HMACs the previous block and XORs it into the running result, so after
    // the loop salted is the 16-round salted password.
    for (int i = 1; i < kIterations; ++i) {
        block = hmac(key, block);
        for (qsizetype b = 0; b < salted.size(); ++b)
            salted[b] = char(salted[b] ^ block[b]);
    }
    // The server keeps only StoredKey (SHA-256 of the client key) and ServerKey, never the salted
    // password itself.
    const QByteArray storedKey = QCryptographicHash::hash(hmac(salted, "Client Key"), QCryptographicHash::Sha256);
    const QByteArray serverKey = hmac(salted, "Server Key");
    // The layout PostgreSQL expects for a stored secret:
    // SCRAM-SHA-256$iterations:salt$StoredKey:ServerKey, each key and the salt in base64.
    return QStringLiteral("SCRAM-SHA-256$%1:%2$%3:%4")
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(storedKey.toBase64()), QString::fromLatin1(serverKey.toBase64()));
}

// Scans every numeric entry of /proc and keeps those whose parent pid is `parent`: direct children
// only. A process whose stat cannot be read during the scan is skipped.
QList<pid_t> childrenOf(pid_t parent)
{
    QList<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = pid_t(entry.toInt(&isPid));
        if (!isPid)
            continue;
        const std::optional<ProcessStat> stat = processStat(pid);
        if (stat && stat->parent == parent)
            children.append(pid);
    }
    return children;
}

// Nothing of it runs any more: stopped, a zombie, or gone.
bool isHalted(pid_t pid)
{
    const std::optional<ProcessStat> stat = processStat(pid);
    // 'T' and 't' are stopped and traced, 'Z' a zombie, 'X' dead; no stat at all counts as gone.
    return !stat || stat->state == 'T' || stat->state == 't' || stat->state == 'Z' || stat->state == 'X';
}

bool isStoppedBySignal(pid_t pid)
{
    const std::optional<ProcessStat> stat = processStat(pid);
    // Only 'T': unlike isHalted, a zombie or vanished process counts as not stopped, so resume()
    // does not wait on processes that ended.
    return stat && stat->state == 'T';
}

// Sends `signal` to each of `pids`; one that has ended meanwhile is skipped.
void signalEach(const QList<pid_t> &pids, int signal)
{
    for (const pid_t pid : pids) {
        // ESRCH means the process no longer exists, which is accepted here; any other errno
        // throws.
        if (::kill(pid, signal) != 0 && errno != ESRCH)
            throw failure(QStringLiteral("cannot signal the test server's process %1: %2").arg(pid).arg(QString::fromLocal8Bit(strerror(errno))));
    }
}

// Stops each of `pids` and waits until none of them runs.
void stopEach(const QList<pid_t> &pids)
{
    signalEach(pids, SIGSTOP);
    // SIGSTOP takes effect asynchronously, so the state in /proc is polled until every process
    // shows it.
    const bool halted = pollUntil([&] { return std::all_of(pids.begin(), pids.end(), isHalted); }, kSignalTimeoutMs);
    if (!halted)
        throw failure(QStringLiteral("the test server's processes do not stop within %1 s").arg(kSignalTimeoutMs / 1000));
}

// Quotes text as an SQL string literal by doubling each single quote: it's becomes 'it''s'.
QString literal(const QString &text)
{
    return QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\'');
}

QString settingName(const QString &name)
{
    // The name goes into ALTER SYSTEM unquoted, so only an identifier, possibly dotted, is
    // accepted; anything else throws before SQL is built.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
    if (!plain.match(name).hasMatch())
        throw failure(QStringLiteral("not the name of a server setting: ") + name);
    return name;
}

} // namespace

PostgresTestServer &PostgresTestServer::instance()
{
    // A function-local static, built on first call; if the constructor throws, the next call tries
    // again.
    static PostgresTestServer server;
    return server;
}

// The shared instance runs its server with no extra environment.
PostgresTestServer::PostgresTestServer() : PostgresTestServer(QProcessEnvironment())
{
}

PostgresTestServer::PostgresTestServer(const QProcessEnvironment &serverEnvironment) : m_serverEnvironment(serverEnvironment)
{
    m_binDir = findBinDir();
    m_user = TestServerProcess::ServerUser::forServers();

    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/wexlobar-pg-XXXXXX"));
    if (!dir.isValid())
        throw failure(QStringLiteral("no temporary folder for the test server"));
    dir.setAutoRemove(false); // the watchdog removes it, also when this process is killed
    m_folder = dir.path();
    m_dataDir = m_folder + QStringLiteral("/data");
    m_user.give(m_folder);
    startWatchdog(); // from here, a failure leaves nothing behind: the watchdog member cleans up

    // Socket logins trust the superuser, TCP logins need SCRAM; --no-sync skips flushing the new
    // cluster to disk.
    run(m_user.command(m_binDir + QStringLiteral("/initdb"))
            << QStringLiteral("--no-sync") << QStringLiteral("--username=postgres") << QStringLiteral("--auth-local=trust")
            << QStringLiteral("--auth-host=scram-sha-256") << QStringLiteral("--encoding=UTF8") << QStringLiteral("--no-locale")
            << QStringLiteral("--pgdata=") + m_dataDir,
        QStringLiteral("initdb"), kCommandTimeoutMs);
    // postgresql.conf only gains the include; writeSettings() rewrites the included file before
    // each start attempt, so a new port takes effect.
    QFile conf(m_dataDir + QStringLiteral("/postgresql.conf"));
    if (!conf.open(QIODevice::Append) || conf.write("\ninclude 'wexlobar.conf'\n") < 0)
        throw failure(QStringLiteral("cannot write the test server's settings"));
    conf.close();

    QString log;
    // Ends once tryStart sets m_running; at most 21 attempts (attempt 0 to 20), each on a newly
    // chosen port.
    for (int attempt = 0; !m_running; ++attempt) {
        m_port = TestServerProcess::freeLoopbackPort();
        writeSettings();
        if (tryStart(&log))
            break;
        // Another process took the port between our look and the server's bind.
        const bool clash = log.contains(QLatin1String("could not bind")) || log.contains(QLatin1String("Address already in use"));
        // Only a bind clash is retried; any other start failure, or a clash on the last attempt,
        // throws with the tail of the log.
        if (!clash || attempt == 20)
            throw failure(QStringLiteral("the PostgreSQL test server does not start:\n") + TestServerProcess::lastLines(log));
    }

    m_appPassword = TestServerProcess::randomHex(24);
    // The statement carries only the derived secret, so the plain password is never sent to the
    // server.
    sql(QStringLiteral("postgres"), QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2';").arg(appRole(), scramSecret(m_appPassword)));
}

void PostgresTestServer::startWatchdog()
{
    // Once this process is gone: a paused server is let go on first (stopped processes would not
    // act on the stop), then stopped at once, then killed if it did not stop; the folder removed.
    // Only processes named postgres are signalled, as the pid file may be stale.
    static const char script[] =
        "dir=$1; shift\n"
        "cat >/dev/null\n" // until every writer of the pipe (this process) is gone
        "cd /\n"
        "signal_server() {\n"
        "  read -r postmaster < \"$dir/data/postmaster.pid\" || return 0\n"
        "  for stat in /proc/[0-9]*/stat; do\n"
        "    read -r line < \"$stat\" || continue\n"
        "    pid=${stat#/proc/}; pid=${pid%/stat}\n"
        "    case $line in \"$pid (postgres) \"*) ;; *) continue ;; esac\n"
        "    rest=${line#* (postgres) }; rest=${rest#* }\n" // the parent's pid comes after the state
        "    if [ \"$pid\" = \"$postmaster\" ] || [ \"${rest%% *}\" = \"$postmaster\" ]; then kill -\"$1\" \"$pid\"; fi\n"
        "  done\n"
        "}\n"
        "signal_server CONT\n"
        "\"$@\" stop --pgdata=\"$dir/data\" --mode=immediate --wait --timeout=30 --silent || signal_server KILL\n"
        "rm -rf -- \"$dir\"\n";
    // $1 is the folder; after shift, "$@" is the pg_ctl command as the server's user, to which the
    // script adds stop. signal_server picks postgres processes that are the postmaster or its
    // direct children, and SIGKILL is sent only if the immediate stop fails.
    m_watchdog.emplace(QStringLiteral("wexlobar-pg-watchdog"), script,
                       QStringList{m_folder} << m_user.command(m_binDir + QStringLiteral("/pg_ctl")));
}

QString PostgresTestServer::run(const QStringList &command, const QString &what, int timeoutMs, const QByteArray &input) const
{
    // Every command runs with the PG* variables stripped, so a caller's PGHOST or PGPASSWORD
    // cannot redirect psql, initdb or pg_ctl.
    return TestServerProcess::run(command, what, timeoutMs, cleanClientEnvironment(), input);
}

void PostgresTestServer::writeSettings()
{
    // Truncated and written whole each time, so a retried start never sees the previous attempt's
    // port.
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
    // Owner read-write, group and others read-only, so the server's user can read the file.
    file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
}

bool PostgresTestServer::tryStart(QString *log)
{
    const QString logPath = m_folder + QStringLiteral("/server.log");
    // Log size before this attempt (0 if there is no log yet), so a failure reports only what this
    // attempt appended.
    const qint64 before = QFileInfo(logPath).size();
    // The server's processes inherit pg_ctl's environment. Theirs is set past the switch of
    // user, so that a library it preloads starts in pg_ctl, as the server's user, and not in the
    // program that switches.
    QStringList pgCtl{m_binDir + QStringLiteral("/pg_ctl")};
    // Puts /usr/bin/env NAME=VALUE ... in front of pg_ctl; an empty environment leaves plain
    // pg_ctl.
    if (!m_serverEnvironment.isEmpty())
        pgCtl = QStringList{QStringLiteral("/usr/bin/env")} + m_serverEnvironment.toStringList() + pgCtl;
    try {
        // pg_ctl waits up to 60 s for the server; the outer limit is 10 s longer so that pg_ctl's
        // own time-out reports first.
        run(m_user.command(pgCtl.front()) << pgCtl.mid(1) << QStringLiteral("start") << QStringLiteral("--pgdata=") + m_dataDir
                                          << QStringLiteral("--log=") + logPath << QStringLiteral("--wait")
                                          << QStringLiteral("--timeout=60") << QStringLiteral("--silent"),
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
    // Stopped processes cannot act on a shutdown request, so a paused server is let go first.
    resume();
    // Fast mode ends open sessions, rolls back their transactions and frees the port before pg_ctl
    // returns.
    run(m_user.command(m_binDir + QStringLiteral("/pg_ctl"))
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
    // m_port and the written settings are kept, so the server comes back on the same port; a clash
    // is not retried here.
    if (!tryStart(&log))
        throw failure(QStringLiteral("the PostgreSQL test server does not start again on port %1:\n").arg(m_port)
                      + TestServerProcess::lastLines(log));
}

void PostgresTestServer::restartFast()
{
    stop();
    start();
}

pid_t PostgresTestServer::postmasterPid() const
{
    QFile file(m_dataDir + QStringLiteral("/postmaster.pid"));
    // The first line of postmaster.pid is the postmaster's pid; an unreadable file or unparsable
    // line gives 0, which throws.
    const pid_t pid = file.open(QIODevice::ReadOnly) ? pid_t(file.readLine().trimmed().toInt()) : 0;
    if (pid <= 0)
        throw failure(QStringLiteral("the test server's postmaster.pid names no process"));
    return pid;
}

void PostgresTestServer::pause()
{
    if (m_paused)
        return;
    if (!m_running)
        throw failure(QStringLiteral("the PostgreSQL test server is not running, so it cannot be paused"));
    const pid_t postmaster = postmasterPid();
    m_paused = true; // from here resume() lets go of whatever was stopped
    try {
        // The postmaster first, so that it starts no process while its children are stopped; a
        // second look finds one it forked just as it stopped.
        stopEach({postmaster});
        stopEach(childrenOf(postmaster));
        stopEach(childrenOf(postmaster));
    } catch (...) {
        // Continues whatever was stopped before the failure, then rethrows the original error.
        resume();
        throw;
    }
}

void PostgresTestServer::resume()
{
    if (!m_paused)
        return;
    const pid_t postmaster = postmasterPid();
    // Children are collected first and the postmaster is appended last, so it is continued after
    // them, the reverse of pause().
    QList<pid_t> processes = childrenOf(postmaster);
    processes.append(postmaster);
    signalEach(processes, SIGCONT);
    // Cleared before the wait, so after a time-out the server already counts as resumed and a
    // second resume() returns at once.
    m_paused = false;
    const bool running = pollUntil([&] { return std::none_of(processes.begin(), processes.end(), isStoppedBySignal); },
                                   kSignalTimeoutMs);
    if (!running)
        throw failure(QStringLiteral("the test server's processes do not go on within %1 s").arg(kSignalTimeoutMs / 1000));
}

void PostgresTestServer::setServerSetting(const QString &name, const QString &value)
{
    // The value goes in as a literal for the server to parse and check:
    // setServerSetting("work_mem", "8MB") runs ALTER SYSTEM SET work_mem = '8MB';.
    changeServerSetting(QStringLiteral("ALTER SYSTEM SET %1 = %2;").arg(settingName(name), literal(value)));
}

void PostgresTestServer::resetServerSetting(const QString &name)
{
    changeServerSetting(QStringLiteral("ALTER SYSTEM RESET %1;").arg(settingName(name)));
}

void PostgresTestServer::changeServerSetting(const QString &statement)
{
    const QString postgres = QStringLiteral("postgres");
    // A new session has the postmaster's settings, and with them the time it last loaded them.
    const QString before = sql(postgres, QStringLiteral("SELECT pg_conf_load_time();"));
    // Both statements go through one psql run; pg_reload_conf only signals the postmaster, so the
    // reload itself happens later and is polled for below.
    sql(postgres, statement + QStringLiteral("SELECT pg_reload_conf();"));
    // psql printed the earlier load time as text, so it is quoted and cast back; the query yields
    // t once any later reload has happened.
    const QString reloaded = QStringLiteral("SELECT pg_conf_load_time() > %1::timestamptz;").arg(literal(before));
    if (!pollUntil([&] { return sql(postgres, reloaded) == QLatin1String("t"); }, kSignalTimeoutMs))
        throw failure(QStringLiteral("the test server does not reload its settings within %1 s").arg(kSignalTimeoutMs / 1000));
    // A value the server could not apply before a restart is expected; any other error is not.
    const QString errors = sql(postgres, QStringLiteral("SELECT string_agg(coalesce(name, '') || ': ' || error, '; ') FROM pg_file_settings "
                                                        "WHERE error IS NOT NULL AND error <> 'setting could not be applied';"));
    // string_agg over no rows yields NULL, which unaligned tuples-only output prints as an empty
    // line, so empty means no errors.
    if (!errors.isEmpty())
        throw failure(QStringLiteral("the test server's settings have errors: ") + errors);
}

int PostgresTestServer::terminateAppSessions(const QString &database)
{
    // Materialized, so that the filter picks the sessions before any is terminated; with a
    // time-out, pg_terminate_backend waits until the session has ended.
    const QString count = sql(QStringLiteral("postgres"),
                              QStringLiteral("WITH sessions AS MATERIALIZED (SELECT pid FROM pg_stat_activity "
                                             "WHERE usename = %1 AND datname = %2) "
                                             "SELECT count(*) FILTER (WHERE pg_terminate_backend(pid, %3)) FROM sessions;")
                                  .arg(literal(appRole()), literal(database))
                                  .arg(kSignalTimeoutMs));
    // The FILTER counts only sessions for which pg_terminate_backend returned true: three matched
    // sessions with one already gone give 2.
    return count.toInt();
}

QString PostgresTestServer::programPath(const QString &name) const
{
    return m_binDir + QLatin1Char('/') + name;
}

QProcessEnvironment PostgresTestServer::cleanClientEnvironment()
{
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Removes every variable whose name starts with PG, such as PGHOST, PGPORT or PGPASSWORD.
    for (const QString &name : environment.keys()) {
        if (name.startsWith(QLatin1String("PG")))
            environment.remove(name);
    }
    return environment;
}

QString PostgresTestServer::sql(const QString &database, const QString &statement)
{
    // -X skips psqlrc, -A and -t give bare values, -q quiets notices, -w never prompts for a
    // password, ON_ERROR_STOP fails the run on the first error, and -f - reads the script from
    // standard input.
    QString out = run({programPath(QStringLiteral("psql")), QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"),
                       QStringLiteral("-q"), QStringLiteral("-w"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                       QStringLiteral("-d"), superuserUri(database), QStringLiteral("-f"), QStringLiteral("-")},
                      QStringLiteral("psql on %1").arg(database), kCommandTimeoutMs, statement.toUtf8());
    // Only the final newline is cut: a two-row result stays "a\nb".
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

QString PostgresTestServer::newDatabase()
{
    // The counter names databases wexlobar_test_1, wexlobar_test_2, ...; names are unique only
    // within this object's cluster.
    const QString name = QStringLiteral("wexlobar_test_%1").arg(++m_databases);
    // Only the application's role may connect, and it may only use schema public, not create in
    // it or make temporary tables: what each kind of database grants comes on top.
    sql(QStringLiteral("postgres"), QStringLiteral("CREATE DATABASE %1;"
                                                   "REVOKE ALL ON DATABASE %1 FROM PUBLIC;"
                                                   "GRANT CONNECT ON DATABASE %1 TO %2;")
                                        .arg(name, appRole()));
    // Runs on the new database itself, since schema privileges belong to each database.
    sql(name, QStringLiteral("REVOKE ALL ON SCHEMA public FROM PUBLIC;"
                             "GRANT USAGE ON SCHEMA public TO %1;")
                  .arg(appRole()));
    return name;
}

QString PostgresTestServer::createDatabase()
{
    const QString name = newDatabase();
    // A compile-time path, required by the #error check at the top of the file.
    QFile schema(QStringLiteral(WEXLOBAR_POSTGRES_SCHEMA));
    if (!schema.open(QIODevice::ReadOnly))
        throw failure(QStringLiteral("the document store's SQL file does not open: ") + schema.fileName());
    // The superuser applies the file, so the role owns no table and has only the grant that
    // follows.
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
    // An empty host with host= in the query points libpq at the socket folder; the folder is
    // percent-encoded except for '/', so a plain path like /tmp/wexlobar-pg-ab12 stays as it is.
    return QStringLiteral("postgresql://postgres@/%1?host=%2&port=%3")
        .arg(database, QString::fromLatin1(QUrl::toPercentEncoding(m_folder, "/")))
        .arg(m_port);
}
