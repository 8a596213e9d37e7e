/*
 * Checks the test-support servers with real psql and libpq clients. They cover a shared PostgreSQL
 * instance that hands out databases and an app role, a TcpRelay that forwards, stalls or cuts
 * connections, pause, resume and restart controls, server settings, and a PgBouncer pooler in
 * transaction mode. Helpers at the top run psql either to its end (psql, psqlCommand) or as a
 * session fed line by line (PsqlSession), and they inspect processes through /proc and signal 0.
 * Most tests create their own database on the shared singletons. Any test that stops, pauses or
 * reconfigures a shared server undoes that in the destructor of a local struct, so the next test
 * finds it running with its defaults even after an early ASSERT return.
 */
#include "tests/support/LibpqSession.h"
#include "tests/support/PgBouncerTestServer.h"
#include "tests/support/PostgresTestServer.h"
#include "tests/support/ShiftedClock.h"
#include "tests/support/TcpRelay.h"
#include "tests/support/TestServerProcess.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#ifndef WEXLOBAR_POSTGRES_PROBE
#error "WEXLOBAR_POSTGRES_PROBE names the probe program"
#endif

namespace {

using TestServerProcess::pollUntil;
using TestServerProcess::ProcessStat;
using TestServerProcess::processStat;

// The outcome of one psql run: the exit code, or -1 when psql crashed or was killed at the
// time-out, plus standard output and standard error, both trimmed.
struct Psql
{
    int exitCode = -1;
    QString out;
    QString err;
};

// How a client gets the app role's password: from PGPASSWORD, not from the environment at all, or
// as a wrong value. This lets a test provoke each kind of refusal.
enum class Password { environment, none, wrong };

// Starts from the server's client environment and adds PGPASSWORD only for environment and wrong.
// With none, the client must find a password elsewhere, such as a PGPASSFILE or the URI, or else
// be refused.
QProcessEnvironment clientEnvironment(Password password)
{
    QProcessEnvironment environment = PostgresTestServer::cleanClientEnvironment();
    if (password == Password::environment)
        environment.insert(QStringLiteral("PGPASSWORD"), PostgresTestServer::instance().appPassword());
    else if (password == Password::wrong)
        environment.insert(QStringLiteral("PGPASSWORD"), QStringLiteral("not-the-password"));
    return environment;
}

// -X skips psqlrc, -A and -t print bare unaligned rows, -q drops status messages, -w forbids a
// password prompt so a missing password fails instead of hanging, and ON_ERROR_STOP=1 makes a
// failed statement give a non-zero exit code. Thanks to these, a query like SELECT 1 prints just
// "1".
QStringList psqlArguments(const QString &uri)
{
    return {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-q"), QStringLiteral("-w"),
            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), uri};
}

// psql as a client of `uri`, run to its end (within 30 s).
Psql psql(const QString &uri, const QStringList &arguments, QProcessEnvironment environment = clientEnvironment(Password::environment))
{
    // Each call starts a fresh psql, so every statement runs in a new server session.
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(PostgresTestServer::instance().programPath(QStringLiteral("psql")), psqlArguments(uri) + arguments);
    // On time-out the process is killed and reaped, so no psql outlives the call. The caller sees
    // -1 with a message in err.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, QStringLiteral("psql did not finish")};
    }
    // An abnormal exit maps to -1 so a crash never passes as exit code 0. Trimming removes the
    // final newline, so a one-row answer compares equal to "1".
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

// Runs a single statement through -c. Its output is the statement's rows, one per line.
Psql psqlCommand(const QString &uri, const QString &statement, QProcessEnvironment environment = clientEnvironment(Password::environment))
{
    return psql(uri, {QStringLiteral("-c"), statement}, environment);
}

// A psql session fed line by line, through which a test runs statements while it watches.
class PsqlSession
{
public:
    // psql is started without -c, so it reads statements from standard input and runs each as its
    // line arrives. It uses the same arguments, so answers come back as bare lines.
    explicit PsqlSession(const QString &uri)
    {
        m_process.setProcessEnvironment(clientEnvironment(Password::environment));
        m_process.start(PostgresTestServer::instance().programPath(QStringLiteral("psql")), psqlArguments(uri));
    }
    // Killing first means a session stuck in pg_sleep, or talking to a paused server, cannot hold
    // up the end of the test.
    ~PsqlSession()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    // The newline completes the line so psql acts on it now. The write is pushed to the pipe for
    // up to 5 s.
    void send(const QByteArray &line) { m_process.write(line + '\n'); m_process.waitForBytesWritten(5000); }
    // Matches the whole trimmed line. Lines read before the match are consumed and lost, so a
    // later wait cannot find them.
    bool waitForLine(const QByteArray &line, int timeoutMs = 10000)
    {
        return waitFor([&](const QByteArray &printed) { return printed == line; }, timeoutMs).has_value();
    }
    // The first line it prints that starts with `prefix` (within the time-out).
    std::optional<QByteArray> waitForLineStartingWith(const QByteArray &prefix, int timeoutMs = 10000)
    {
        return waitFor([&](const QByteArray &printed) { return printed.startsWith(prefix); }, timeoutMs);
    }
    // Its exit code once it has ended (within 10 s), with what it said.
    std::optional<int> waitForEnd(QString *err)
    {
        if (!m_process.waitForFinished(10000))
            return std::nullopt;
        *err = QString::fromUtf8(m_process.readAllStandardError());
        return m_process.exitCode();
    }

private:
    // Drains every complete line, testing each and discarding non-matches, then waits at most 50
    // ms for more output. A partial line stays buffered until its newline arrives. Because the
    // elapsed check comes first, the wait can run over timeoutMs by up to one 50 ms read.
    std::optional<QByteArray> waitFor(const std::function<bool(const QByteArray &)> &wanted, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < timeoutMs) {
            while (m_process.canReadLine()) {
                const QByteArray line = m_process.readLine().trimmed();
                if (wanted(line))
                    return line;
            }
            m_process.waitForReadyRead(50);
        }
        return std::nullopt;
    }

    QProcess m_process;
};

bool accepting(quint16 port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool connected = ::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

// Reads the first line of a pid file, such as postmaster.pid, whose first line is the postmaster's
// PID. It gives 0 when the file cannot be opened or the line is not a number, since toInt returns
// 0.
pid_t pidInFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? pid_t(file.readLine().trimmed().toInt()) : 0;
}

// The process of `pid` and every process it started.
QList<pid_t> processTree(pid_t pid)
{
    // The root comes first and only its direct children follow, found by comparing the parent
    // field of each numeric /proc entry. Non-numeric entries give 0 and are skipped. For a
    // postmaster, its backends and auxiliary processes are direct children.
    QList<pid_t> processes{pid};
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const pid_t child = pid_t(entry.toInt());
        const std::optional<ProcessStat> stat = child > 0 ? processStat(child) : std::nullopt;
        if (stat && stat->parent == pid)
            processes.append(child);
    }
    return processes;
}

// A paused server: the postmaster, its auxiliary processes and backends all stopped (or, one
// that had ended before the pause, a zombie the stopped postmaster cannot reap).
::testing::AssertionResult isPaused(const QList<pid_t> &processes)
{
    // Five means the postmaster plus at least the four children named in the message. A smaller
    // list means the tree was not read in full.
    if (processes.size() < 5)
        return ::testing::AssertionFailure() << "only " << processes.size() << " processes: the postmaster has at least 4 children";
    for (const pid_t process : processes) {
        const char state = processStat(process).value_or(ProcessStat{}).state;
        // Every process must be stopped ('T'). A zombie ('Z') is tolerated only among the
        // children, because the root is the postmaster itself and must be stopped.
        if (state != 'T' && !(state == 'Z' && process != processes.front()))
            return ::testing::AssertionFailure() << "process " << process << " is in state '" << state << "'";
    }
    return ::testing::AssertionSuccess();
}

// Signal 0 tests existence without delivering anything. Only ESRCH counts as gone, so a zombie, or
// a process this test may not signal, still counts as present.
bool isGone(pid_t pid)
{
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// The statement runs inside the given database, so current_database() limits the count to that
// database's app-role sessions. The count comes back as text, e.g. "0".
QString appSessionCount(const QString &database)
{
    return PostgresTestServer::instance().sql(
        database, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'wexlobar_app' AND datname = current_database();"));
}

// The QString::arg chain fills %1 with the role and %2 with the relay's port, then arg(database,
// options) fills %3 and %4. An options string such as "?connect_timeout=2" lands after the
// database name. No password is included, so the client environment must supply one.
QString relayUri(const TcpRelay &relay, const QString &database, const QString &options = {})
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3%4").arg(PostgresTestServer::appRole()).arg(relay.port()).arg(database, options);
}

// Two databases from the same server must differ in name, yet both carry the documents schema. The
// app URI must not expose the password, and a failing statement through sql() must throw.
TEST(PostgresTestServerTest, DatabaseHasTheSchemaAndANameOfItsOwn)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString first = server.createDatabase();
    const QString second = server.createDatabase();
    EXPECT_NE(first, second);
    // ORDER BY 1 fixes the order, so both index names arrive as one newline-joined string.
    EXPECT_EQ(server.sql(first, QStringLiteral("SELECT indexname FROM pg_indexes WHERE tablename = 'documents' ORDER BY 1;")),
              QStringLiteral("documents_by_timestamp\ndocuments_pkey"));
    EXPECT_EQ(server.sql(second, QStringLiteral("SELECT count(*) FROM documents;")), QStringLiteral("0"));
    EXPECT_EQ(server.appUri(first), QStringLiteral("postgresql://wexlobar_app@127.0.0.1:%1/%2").arg(server.port()).arg(first));
    EXPECT_FALSE(server.appUri(first).contains(server.appPassword()));
    EXPECT_THROW(server.sql(first, QStringLiteral("SELECT * FROM no_such_table;")), std::runtime_error);
}

TEST(PostgresTestServerTest, AppRoleMayReadAndWriteDocumentsAndNothingMore)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    const QString uri = server.appUri(database);
    // A null refusal means the statement must succeed. Otherwise psql must fail and its stderr
    // must contain the refusal text.
    struct Case { const char *what; const char *statement; const char *refusal; };
    // The allowed statements build on each other on one row: the insert gives {"n": 1}, the update
    // gives {"n": 2}, and the upsert merges {} into it with ||, leaving {"n": 2}. The refused
    // DELETE and TRUNCATE must leave that row in place.
    const Case cases[] = {
        {"insert", "INSERT INTO documents VALUES ('c', 'a', '{\"n\": 1}')", nullptr},
        {"select", "SELECT data FROM documents WHERE collection = 'c'", nullptr},
        {"update", "UPDATE documents SET data = '{\"n\": 2}' WHERE id = 'a'", nullptr},
        {"upsert", "INSERT INTO documents VALUES ('c', 'a', '{}') ON CONFLICT (collection, id) DO UPDATE SET data = documents.data || EXCLUDED.data", nullptr},
        {"delete", "DELETE FROM documents", "permission denied for table documents"},
        {"truncate", "TRUNCATE documents", "permission denied for table documents"},
        {"drop table", "DROP TABLE documents", "must be owner of table documents"},
        {"alter table", "ALTER TABLE documents ADD COLUMN x int", "must be owner of table documents"},
        {"create table", "CREATE TABLE other (x int)", "permission denied for schema public"},
        {"create index", "CREATE INDEX other ON documents (id)", "must be owner of table documents"},
        {"temporary table", "CREATE TEMP TABLE other (x int)", "permission denied to create temporary tables"},
        {"create database", "CREATE DATABASE other", "permission denied to create database"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Psql result = psqlCommand(uri, QString::fromLatin1(c.statement));
        if (!c.refusal) {
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
        } else {
            EXPECT_NE(result.exitCode, 0);
            EXPECT_TRUE(result.err.contains(QLatin1String(c.refusal))) << result.err.toStdString();
        }
    }
    // The one surviving row shows that the refused DELETE and TRUNCATE removed nothing.
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT data FROM documents;")), QStringLiteral("{\"n\": 2}"));
}

TEST(PostgresTestServerTest, AppRoleNeedsItsPasswordOverTcp)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    // The folder, and the pgpass file in it, are removed when the test ends.
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString passFile = dir.filePath(QStringLiteral("pgpass"));
    {
        QFile file(passFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The pgpass line format is host:port:database:user:password.
        file.write(QStringLiteral("127.0.0.1:%1:%2:wexlobar_app:%3\n").arg(server.port()).arg(database, server.appPassword()).toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner); // libpq ignores a file others may read
    }
    QProcessEnvironment withPassFile = clientEnvironment(Password::none);
    withPassFile.insert(QStringLiteral("PGPASSFILE"), passFile);

    // Each case sets how the password is given, whether through the environment, a pgpass file or
    // the URI, and which refusal text is expected, if any.
    struct Case { const char *what; QString uri; QProcessEnvironment environment; const char *refusal; };
    const Case cases[] = {
        {"PGPASSWORD", server.appUri(database), clientEnvironment(Password::environment), nullptr},
        {"pgpass file", server.appUri(database), withPassFile, nullptr},
        {"password in the URI", server.appUriWithPassword(database), clientEnvironment(Password::none), nullptr},
        {"no password", server.appUri(database), clientEnvironment(Password::none), "no password supplied"},
        {"wrong password", server.appUri(database), clientEnvironment(Password::wrong), "password authentication failed"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        const Psql result = psqlCommand(c.uri, QStringLiteral("SELECT current_user"), c.environment);
        if (!c.refusal) {
            EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
            EXPECT_EQ(result.out, QStringLiteral("wexlobar_app"));
        } else {
            EXPECT_NE(result.exitCode, 0);
            EXPECT_TRUE(result.err.contains(QLatin1String(c.refusal))) << result.err.toStdString();
        }
    }
}

TEST(PostgresTestServerTest, EmptyDatabaseLetsTheRoleCreateTheSchemaOrNot)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    // WEXLOBAR_POSTGRES_SCHEMA is a path to the schema file, which psql applies with -f.
    const QString schemaFile = QStringLiteral(WEXLOBAR_POSTGRES_SCHEMA);
    {
        SCOPED_TRACE("the role may create");
        const QString database = server.createEmptyDatabase(PostgresTestServer::SchemaRights::AppMayCreate);
        // to_regclass yields NULL for a missing relation, so "t" shows the database starts without
        // the table.
        EXPECT_EQ(server.sql(database, QStringLiteral("SELECT to_regclass('documents') IS NULL;")), QStringLiteral("t"));
        const Psql created = psql(server.appUri(database), {QStringLiteral("-f"), schemaFile});
        EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
        EXPECT_EQ(psqlCommand(server.appUri(database), QStringLiteral("INSERT INTO documents VALUES ('c', 'a', '{}')")).exitCode, 0);
        // The role ran the schema file itself, so it owns the table it created.
        EXPECT_EQ(server.sql(database, QStringLiteral("SELECT tableowner FROM pg_tables WHERE tablename = 'documents';")),
                  QStringLiteral("wexlobar_app"));
    }
    {
        SCOPED_TRACE("an administrator has to apply the file");
        const QString database = server.createEmptyDatabase(PostgresTestServer::SchemaRights::AppMayNotCreate);
        // Without create rights on schema public, the same file fails as the app role and must
        // leave no table behind.
        const Psql refused = psql(server.appUri(database), {QStringLiteral("-f"), schemaFile});
        EXPECT_NE(refused.exitCode, 0);
        EXPECT_TRUE(refused.err.contains(QLatin1String("permission denied for schema public"))) << refused.err.toStdString();
        EXPECT_EQ(server.sql(database, QStringLiteral("SELECT to_regclass('documents') IS NULL;")), QStringLiteral("t"));
    }
}

TEST(PostgresTestServerTest, StopsAndStartsAgainOnTheSamePort)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    server.sql(database, QStringLiteral("INSERT INTO documents VALUES ('c', 'kept', '{}');"));
    const quint16 port = server.port();

    // The stop comes before the Restart guard is declared, so a throw from stop itself would leave
    // the server stopped.
    server.stop();
    // The destructor also runs when an ASSERT returns early, so later tests always get a running
    // server back.
    struct Restart { ~Restart() { PostgresTestServer::instance().start(); } } restart; // for the next test, whatever happens
    EXPECT_FALSE(server.isRunning());
    const Psql refused = psqlCommand(server.appUri(database), QStringLiteral("SELECT 1"));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QLatin1String("Connection refused"))) << refused.err.toStdString();
    {
        // Binding the old port shows the stopped server released it. The listener closes at the
        // end of the block, before start needs the port again.
        QTcpServer taker;
        EXPECT_TRUE(taker.listen(QHostAddress::LocalHost, port)) << "the port is free";
    }

    server.start();
    // The same port keeps URIs built before the stop valid, which is why the saved row is
    // reachable at the old URI.
    EXPECT_EQ(server.port(), port);
    const Psql back = psqlCommand(server.appUri(database), QStringLiteral("SELECT id FROM documents"));
    EXPECT_EQ(back.exitCode, 0) << back.err.toStdString();
    EXPECT_EQ(back.out, QStringLiteral("kept"));
}

TEST(PostgresTestServerTest, RelayForwardsAConnectionAndCutsItOnBothSides)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    TcpRelay relay(QStringLiteral("127.0.0.1"), server.port());

    const Psql through = psqlCommand(relayUri(relay, database), QStringLiteral("SELECT current_user"));
    EXPECT_EQ(through.exitCode, 0) << through.err.toStdString();
    EXPECT_EQ(through.out, QStringLiteral("wexlobar_app"));
    // One accepted connection, with bytes counted in both directions, shows the first psql went
    // through the relay.
    EXPECT_EQ(relay.acceptedCount(), 1);
    EXPECT_GT(relay.clientBytes(), 0);
    EXPECT_GT(relay.serverBytes(), 0);

    PsqlSession session(relayUri(relay, database));
    session.send("SELECT pg_sleep(60);");
    // Polls pg_stat_activity until a backend is running pg_sleep, so the cut lands in the middle
    // of a statement rather than before the session exists.
    const auto sleeping = [&] {
        return server.sql(database, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'wexlobar_app' "
                                                   "AND query LIKE 'SELECT pg_sleep%' AND state = 'active';"))
               == QLatin1String("1");
    };
    ASSERT_TRUE(pollUntil(sleeping, 10000));
    EXPECT_EQ(relay.openCount(), 1);
    // Right after cutAll no relayed connection remains open, which openCount confirms at once.
    relay.cutAll();
    EXPECT_EQ(relay.openCount(), 0);
    QString err;
    const std::optional<int> ended = session.waitForEnd(&err);
    ASSERT_TRUE(ended.has_value()) << "psql notices the cut at once";
    EXPECT_NE(*ended, 0);
    // Either wording is accepted for the lost connection.
    EXPECT_TRUE(err.contains(QLatin1String("server closed the connection unexpectedly"))
                || err.contains(QLatin1String("connection to server was lost")))
        << err.toStdString();

    // The relay keeps relaying new connections.
    EXPECT_EQ(psqlCommand(relayUri(relay, database), QStringLiteral("SELECT 1")).out, QStringLiteral("1"));
    // Three accepted connections: the first psql, the session that was cut, and this new one.
    EXPECT_EQ(relay.acceptedCount(), 3);
}

TEST(PostgresTestServerTest, SilentRelayAcceptsAndNeverAnswers)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    TcpRelay relay(QStringLiteral("127.0.0.1"), server.port());
    // In silent mode the relay accepts the TCP connection but passes nothing on, so the client
    // waits for a server answer that never comes.
    relay.setSilent(true);

    QElapsedTimer timer;
    timer.start();
    // connect_timeout=2 makes psql give up after about 2 s. The check against 1900 ms leaves room
    // for timer rounding.
    const Psql result = psqlCommand(relayUri(relay, database, QStringLiteral("?connect_timeout=2")), QStringLiteral("SELECT 1"));
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains(QLatin1String("timeout expired"))) << result.err.toStdString();
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_EQ(relay.acceptedCount(), 1);
    // Zero bytes in both directions show the startup packet was never forwarded.
    EXPECT_EQ(relay.serverBytes(), 0);
    EXPECT_EQ(relay.clientBytes(), 0);

    // Turning silence off affects new connections, and the next psql gets through normally.
    relay.setSilent(false);
    EXPECT_EQ(psqlCommand(relayUri(relay, database), QStringLiteral("SELECT 1")).out, QStringLiteral("1"));
}

TEST(PostgresTestServerTest, RelayCutsAWriteInItsMiddle)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    TcpRelay relay(QStringLiteral("127.0.0.1"), server.port());
    PsqlSession session(relayUri(relay, database));
    // Waiting for "ready" makes sure the handshake bytes are already counted in `before`.
    session.send("SELECT 'ready';");
    ASSERT_TRUE(session.waitForLine("ready"));

    const qint64 before = relay.clientBytes();
    // The relay forwards 1000 more client bytes and then cuts. The insert is about 200 KB, so the
    // cut falls inside one statement.
    relay.cutAfterClientBytes(1000);
    session.send("INSERT INTO documents VALUES ('c', 'big', jsonb_build_object('text', '" + QByteArray(200000, 'x') + "'));");
    QString err;
    const std::optional<int> ended = session.waitForEnd(&err);
    ASSERT_TRUE(ended.has_value());
    EXPECT_NE(*ended, 0);
    // Exactly 1000 bytes past `before` shows the relay stopped on the byte limit.
    EXPECT_EQ(relay.clientBytes(), before + 1000);
    // A count of 0 shows the half-sent insert never ran.
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT count(*) FROM documents;")), QStringLiteral("0"));
}

// The servers and their folders go with the process that started them, however it ends: a
// paused server too, and PgBouncer.
TEST(PostgresTestServerTest, NothingOutlivesTheProcess)
{
    // One way for the probe program to end, and which pid file names the process tree that must
    // disappear with it.
    struct Case
    {
        const char *what;
        QStringList arguments;
        bool kill;
        const char *pidFile; // in the printed folder: the process that must be gone, with its children
    };
    // The probe's arguments choose what it does before ending: "pause" pauses the server,
    // "pgbouncer" starts the pooler, and "exit" makes it return from main. Cases without "exit"
    // are killed by the test.
    const Case cases[] = {
        {"killed (SIGKILL)", {}, true, "data/postmaster.pid"},
        {"returns from main", {QStringLiteral("exit")}, false, "data/postmaster.pid"},
        {"killed while the server is paused", {QStringLiteral("pause")}, true, "data/postmaster.pid"},
        {"returns from main while the server is paused", {QStringLiteral("pause"), QStringLiteral("exit")}, false, "data/postmaster.pid"},
        {"killed with PgBouncer running", {QStringLiteral("pgbouncer")}, true, "pgbouncer.pid"},
        {"returns from main with PgBouncer running", {QStringLiteral("pgbouncer"), QStringLiteral("exit")}, false, "pgbouncer.pid"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QProcess probe;
        // The probe's stderr goes straight to the test's output, while its stdout is read for the
        // folder and port line.
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(WEXLOBAR_POSTGRES_PROBE), c.arguments);
        ASSERT_TRUE(probe.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        // Waits up to 30 s for the probe to print its first line.
        while (!probe.canReadLine() && timer.elapsed() < 30000)
            probe.waitForReadyRead(100);
        // The line must hold exactly two fields, the server's folder and its port, separated by a
        // space.
        const QStringList line = QString::fromLocal8Bit(probe.readLine()).trimmed().split(QLatin1Char(' '));
        ASSERT_EQ(line.size(), 2);
        const QString folder = line[0];
        const quint16 port = quint16(line[1].toUInt());

        QList<pid_t> processes;
        // The tree is recorded before the kill, because afterwards the pid file and the /proc
        // entries may already be gone.
        if (c.kill) {
            EXPECT_TRUE(accepting(port));
            const pid_t pid = pidInFile(folder + QLatin1Char('/') + QLatin1String(c.pidFile));
            ASSERT_GT(pid, 0);
            processes = processTree(pid);
            if (c.arguments.contains(QLatin1String("pause"))) {
                EXPECT_TRUE(isPaused(processes));
            }
            // SIGKILL gives the probe no chance to run destructors, so the check below shows that
            // its folder and processes still disappear.
            probe.kill();
        }
        ASSERT_TRUE(probe.waitForFinished(30000));
        if (c.kill) {
            // Cleanup after a kill happens while the test waits, so the folder and every recorded
            // PID are polled for up to 20 s.
            const auto gone = [&] { return !QDir(folder).exists() && std::all_of(processes.begin(), processes.end(), isGone); };
            EXPECT_TRUE(pollUntil(gone, 20000));
        } else {
            EXPECT_EQ(probe.exitCode(), 0);
            // After a normal return, the folder must already be gone by the time waitForFinished
            // returns.
            EXPECT_FALSE(QDir(folder).exists()) << "gone before the process ended";
        }
        // Checked in every case, so nothing is left listening on the port whichever way the probe
        // ended.
        EXPECT_FALSE(accepting(port));
    }
}

TEST(PostgresTestServerTest, PauseHoldsEveryProcessUntilResume)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    // The session is opened and answers once before the pause, so it already has a backend that
    // the pause will stop.
    PsqlSession session(server.appUri(database));
    session.send("SELECT 'ready';");
    ASSERT_TRUE(session.waitForLine("ready"));

    server.pause();
    // Declared after pause(), so the server is resumed even if an assertion below returns early.
    struct Resume { ~Resume() { PostgresTestServer::instance().resume(); } } resume; // for the next test, whatever happens
    EXPECT_TRUE(server.isPaused());
    const QList<pid_t> processes = processTree(pidInFile(server.folder() + QStringLiteral("/data/postmaster.pid")));
    EXPECT_TRUE(isPaused(processes));

    session.send("SELECT 'answered';");
    // Two seconds with no answer shows a session that is already open stalls as well.
    EXPECT_FALSE(session.waitForLine("answered", 2000)) << "an open session gets no answer";
    QElapsedTimer timer;
    timer.start();
    // A fresh connection is accepted by the kernel but gets no startup reply, so connect_timeout=2
    // ends it after about 2 s.
    const Psql refused = psqlCommand(server.appUri(database) + QStringLiteral("?connect_timeout=2"), QStringLiteral("SELECT 1"));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QLatin1String("timeout expired"))) << refused.err.toStdString();
    EXPECT_GE(timer.elapsed(), 1900) << "the kernel accepts the connection, and the server never answers it";

    server.resume();
    EXPECT_FALSE(server.isPaused());
    // After resume no recorded process may still be stopped.
    for (const pid_t process : processes)
        EXPECT_NE(processStat(process).value_or(ProcessStat{}).state, 'T') << "process " << process << " goes on";
    // The statement sent during the pause is answered once the backend runs again.
    EXPECT_TRUE(session.waitForLine("answered")) << "the statement sent while paused finishes";
    EXPECT_EQ(psqlCommand(server.appUri(database), QStringLiteral("SELECT 1")).out, QStringLiteral("1"));
}

TEST(PostgresTestServerTest, RestartFastEndsSessionsAndKeepsThePort)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    server.sql(database, QStringLiteral("INSERT INTO documents VALUES ('c', 'kept', '{}');"));
    const quint16 port = server.port();
    // The first pass restarts a running server and the second a paused one, checking that
    // restartFast also clears the pause.
    for (const bool paused : {false, true}) {
        SCOPED_TRACE(paused ? "from paused" : "from running");
        // LibpqSession takes the password from the URI, so it needs nothing from the environment.
        LibpqSession session(server.appUriWithPassword(database));
        ASSERT_TRUE(session.isOpen()) << session.error().toStdString();
        ASSERT_EQ(session.value(QStringLiteral("SELECT 1")), QStringLiteral("1"));
        if (paused)
            server.pause();

        server.restartFast();
        EXPECT_TRUE(server.isRunning());
        EXPECT_FALSE(server.isPaused());
        EXPECT_EQ(server.port(), port);
        // A session opened before the restart gets no answer, because its backend ended with the
        // old server.
        EXPECT_FALSE(session.value(QStringLiteral("SELECT 1")).has_value()) << "its session ended";
        const Psql back = psqlCommand(server.appUri(database), QStringLiteral("SELECT id FROM documents"));
        EXPECT_EQ(back.exitCode, 0) << back.err.toStdString();
        EXPECT_EQ(back.out, QStringLiteral("kept"));
    }
}

TEST(PostgresTestServerTest, ServerSettingsReachNewSessionsAndResetBack)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    const QString uri = server.appUri(database);
    // Each SHOW runs in a new psql session, so it reports what newly connecting clients get.
    const auto shown = [&](const char *name) { return psqlCommand(uri, QStringLiteral("SHOW %1").arg(QLatin1String(name))).out; };
    {
        SCOPED_TRACE("idle_session_timeout, taken at a reload");
        LibpqSession before(server.appUriWithPassword(database));
        // idle_session_timeout is taken at a reload, so it reaches new sessions and, from their
        // next statement, open ones too.
        server.setServerSetting(QStringLiteral("idle_session_timeout"), QStringLiteral("1s"));
        // Declared after the change, so the setting returns to its default even if an assertion
        // fails.
        struct Reset { ~Reset() { PostgresTestServer::instance().resetServerSetting(QStringLiteral("idle_session_timeout")); } } reset;
        EXPECT_EQ(shown("idle_session_timeout"), QStringLiteral("1s"));
        EXPECT_EQ(before.value(QStringLiteral("SHOW idle_session_timeout")), QStringLiteral("1s")) << "an open session, from its next statement";

        LibpqSession idle(server.appUriWithPassword(database));
        ASSERT_EQ(idle.value(QStringLiteral("SELECT 1")), QStringLiteral("1")) << idle.error().toStdString();
        // Two seconds idle is past the 1 s timeout, so the server has ended the session before the
        // next statement.
        QThread::msleep(2000);
        EXPECT_FALSE(idle.value(QStringLiteral("SELECT 1")).has_value()) << "the server ended the idle session";
        EXPECT_TRUE(idle.error().contains(QLatin1String("idle-session timeout"))) << idle.error().toStdString();
    }
    // Outside the block the Reset destructor has run, so the default of 0 is back.
    EXPECT_EQ(shown("idle_session_timeout"), QStringLiteral("0"));
    {
        SCOPED_TRACE("max_connections, taken at a restart");
        server.setServerSetting(QStringLiteral("max_connections"), QStringLiteral("123"));
        // max_connections needs a restart, so the guard resets the value and restarts once more to
        // make 300 live again.
        struct Reset
        {
            ~Reset()
            {
                PostgresTestServer::instance().resetServerSetting(QStringLiteral("max_connections"));
                PostgresTestServer::instance().restartFast();
            }
        } reset;
        // Before the restart new sessions still see 300, and pending_restart = t shows the server
        // holds a changed value it has not applied.
        EXPECT_EQ(shown("max_connections"), QStringLiteral("300"));
        EXPECT_EQ(server.sql(database, QStringLiteral("SELECT pending_restart FROM pg_settings WHERE name = 'max_connections';")),
                  QStringLiteral("t"));
        server.restartFast();
        EXPECT_EQ(shown("max_connections"), QStringLiteral("123"));
    }
    EXPECT_EQ(shown("max_connections"), QStringLiteral("300"));

    // An invalid value, an unknown name and a name carrying SQL must all throw.
    EXPECT_THROW(server.setServerSetting(QStringLiteral("idle_session_timeout"), QStringLiteral("soon")), std::runtime_error);
    EXPECT_THROW(server.setServerSetting(QStringLiteral("no_such_setting"), QStringLiteral("1")), std::runtime_error);
    EXPECT_THROW(server.setServerSetting(QStringLiteral("work_mem = '1MB'; DROP"), QStringLiteral("1")), std::runtime_error);
    // The rejected calls changed nothing, and idle_session_timeout is still 0.
    EXPECT_EQ(shown("idle_session_timeout"), QStringLiteral("0"));
}

TEST(PostgresTestServerTest, TerminateAppSessionsEndsThoseOfTheDatabase)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    const QString other = server.createDatabase();
    LibpqSession first(server.appUriWithPassword(database));
    LibpqSession second(server.appUriWithPassword(database));
    LibpqSession elsewhere(server.appUriWithPassword(other));
    // Each session runs a statement first, so all three are connected backends before the
    // termination.
    for (LibpqSession *session : {&first, &second, &elsewhere})
        ASSERT_EQ(session->value(QStringLiteral("SELECT 1")), QStringLiteral("1")) << session->error().toStdString();

    // The return value counts only the two sessions of `database`.
    EXPECT_EQ(server.terminateAppSessions(database), 2);
    // The count is already 0 on return, so callers need not wait for the backends to exit.
    EXPECT_EQ(appSessionCount(database), QStringLiteral("0")) << "ended on return";
    for (LibpqSession *session : {&first, &second}) {
        EXPECT_FALSE(session->value(QStringLiteral("SELECT 1")).has_value());
        EXPECT_TRUE(session->error().contains(QLatin1String("terminating connection due to administrator command")))
            << session->error().toStdString();
    }
    EXPECT_EQ(elsewhere.value(QStringLiteral("SELECT 1")), QStringLiteral("1")) << "another database's session is left";
    // A second call finds no sessions left and returns 0.
    EXPECT_EQ(server.terminateAppSessions(database), 0);
}

// PgBouncer's pool for `database` (SHOW POOLS), by column; empty when it has none.
QHash<QString, QString> poolOf(const QString &database)
{
    // Takes the first SHOW POOLS row whose database column matches. With no match the empty hash
    // returns empty strings from value(), so the comparisons fail cleanly.
    for (const QHash<QString, QString> &row : PgBouncerTestServer::instance().adminRows(QStringLiteral("SHOW POOLS"))) {
        if (row.value(QStringLiteral("database")) == database)
            return row;
    }
    return {};
}

// PgBouncer's settings back to where they were, at the end of a test that changes them.
struct RestorePgBouncerSettings
{
    // Declare one before changing a pooler setting. Its destructor then restores the settings even
    // when an ASSERT returns early.
    ~RestorePgBouncerSettings() { PgBouncerTestServer::instance().restoreSettings(); }
};

// A server of its own on a shifted clock: an open session's clock_timestamp() follows each change
// of the offset (so that a test of a stepped clock cannot pass with the clock left alone), and
// the shared instance keeps the real time meanwhile.
TEST(PostgresTestServerTest, AServerOnAShiftedClockTellsTheTimeOfItsOffset)
{
    ShiftedClock clock;
    // A separate server built from the clock's environment, so shifting its offset leaves the
    // shared instance alone.
    PostgresTestServer server(clock.environment());
    LibpqSession session(server.superuserUri(QStringLiteral("postgres")));
    ASSERT_TRUE(session.isOpen()) << session.error().toStdString();
    // Milliseconds since the epoch on the server's clock, cast to bigint so it comes back as a
    // whole number.
    const QString now = QStringLiteral("SELECT (extract(epoch FROM clock_timestamp()) * 1000)::bigint");
    // How far ahead of ours a server's clock is, by one statement.
    const auto ahead = [&](const std::function<std::optional<QString>()> &ask) {
        const qint64 before = QDateTime::currentMSecsSinceEpoch();
        const qint64 told = ask().value_or(QString()).toLongLong();
        return told - (before + QDateTime::currentMSecsSinceEpoch()) / 2;
    };
    const auto sessionAhead = [&] { return ahead([&] { return session.value(now); }); };

    // Before any shift, the server's clock must agree with ours within 1 s.
    EXPECT_LT(std::abs(sessionAhead()), 1000);
    // Offsets are in seconds, and the final 0 puts the clock back to where the first check found
    // it.
    for (const int offset : {120, -120, 0}) {
        SCOPED_TRACE(offset);
        clock.setOffset(std::chrono::seconds(offset));
        EXPECT_LT(std::abs(sessionAhead() - offset * 1000), 1000) << "the open session";
        // A new session on the shifted server must see the same offset as the open one.
        const qint64 newSession = ahead([&] { return server.sql(QStringLiteral("postgres"), now + QLatin1Char(';')); });
        EXPECT_LT(std::abs(newSession - offset * 1000), 1000) << "a new session";
        // The shared instance must stay within 1 s of real time whatever the offset is.
        const qint64 shared = ahead([&] { return PostgresTestServer::instance().sql(QStringLiteral("postgres"), now + QLatin1Char(';')); });
        EXPECT_LT(std::abs(shared), 1000) << "the shared instance";
    }
}

TEST(PgBouncerTestServerTest, ClientsReachEveryDatabaseWithTheAppPassword)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    PgBouncerTestServer &pooler = PgBouncerTestServer::instance();
    const QString first = server.createDatabase();
    const QString second = server.createDatabase();
    // The pooler listens on its own port, separate from the server's.
    EXPECT_NE(pooler.port(), server.port());
    EXPECT_EQ(pooler.appUri(first), QStringLiteral("postgresql://wexlobar_app@127.0.0.1:%1/%2").arg(pooler.port()).arg(first));
    EXPECT_FALSE(pooler.appUri(first).contains(server.appPassword()));

    for (const QString &database : {first, second}) {
        SCOPED_TRACE(database.toStdString());
        const Psql through = psqlCommand(pooler.appUri(database), QStringLiteral("SELECT current_user || ' ' || current_database()"));
        EXPECT_EQ(through.exitCode, 0) << through.err.toStdString();
        EXPECT_EQ(through.out, QStringLiteral("wexlobar_app ") + database);
    }
    {
        SCOPED_TRACE("libpq, the password in the URI");
        LibpqSession session(pooler.appUriWithPassword(first));
        ASSERT_TRUE(session.isOpen()) << session.error().toStdString();
        // An INSERT returns no rows, which LibpqSession reports as an empty string rather than as
        // no value.
        EXPECT_EQ(session.value(QStringLiteral("INSERT INTO documents VALUES ('c', 'through', '{}')")), QString());
        EXPECT_EQ(server.sql(first, QStringLiteral("SELECT id FROM documents;")), QStringLiteral("through"));
    }
    {
        SCOPED_TRACE("refused");
        const Psql none = psqlCommand(pooler.appUri(first), QStringLiteral("SELECT 1"), clientEnvironment(Password::none));
        EXPECT_NE(none.exitCode, 0);
        EXPECT_TRUE(none.err.contains(QLatin1String("no password supplied"))) << none.err.toStdString();
        const Psql wrong = psqlCommand(pooler.appUri(first), QStringLiteral("SELECT 1"), clientEnvironment(Password::wrong));
        EXPECT_NE(wrong.exitCode, 0);
        // Through the pooler, a wrong password produces PgBouncer's SASL message, not the server's
        // text.
        EXPECT_TRUE(wrong.err.contains(QLatin1String("SASL authentication failed"))) << wrong.err.toStdString();
        // Session settings in the startup packet would not follow the client from one server
        // connection to the next: a pooler in production refuses them too.
        const Psql options = psqlCommand(pooler.appUri(first) + QStringLiteral("?options=-c%20work_mem%3D1MB"), QStringLiteral("SELECT 1"));
        EXPECT_NE(options.exitCode, 0);
        EXPECT_TRUE(options.err.contains(QLatin1String("unsupported startup parameter: options"))) << options.err.toStdString();
    }
}

TEST(PgBouncerTestServerTest, TransactionPoolingSharesOneServerConnection)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    PgBouncerTestServer &pooler = PgBouncerTestServer::instance();
    RestorePgBouncerSettings restore;
    // With a pool size of 1, every client of the database shares a single server connection.
    pooler.setDefaultPoolSize(1);
    const QString database = server.createDatabase();
    PsqlSession a(pooler.appUri(database));
    PsqlSession b(pooler.appUri(database));

    a.send("SELECT 'backend ' || pg_backend_pid();");
    const std::optional<QByteArray> aBackend = a.waitForLineStartingWith("backend ");
    b.send("SELECT 'backend ' || pg_backend_pid();");
    const std::optional<QByteArray> bBackend = b.waitForLineStartingWith("backend ");
    ASSERT_TRUE(aBackend && bBackend);
    // The same backend PID for both clients shows they ran on one server session in turn.
    EXPECT_EQ(*aBackend, *bBackend) << "both clients ran on the one server session";
    EXPECT_EQ(pooler.serverConnectionCount(database), 1);
    EXPECT_EQ(appSessionCount(database), QStringLiteral("1"));

    // The server connection is a's for its transaction: b waits until it ends.
    a.send("BEGIN;");
    a.send("SELECT 'a in its transaction';");
    ASSERT_TRUE(a.waitForLine("a in its transaction"));
    b.send("SELECT 'b served';");
    // While a's transaction is open, b gets nothing within 1.5 s.
    EXPECT_FALSE(b.waitForLine("b served", 1500));
    const QHash<QString, QString> pool = poolOf(database);
    // cl_waiting = 1 is b queued in the pool for the held connection.
    EXPECT_EQ(pool.value(QStringLiteral("cl_waiting")), QStringLiteral("1"));
    EXPECT_EQ(pool.value(QStringLiteral("pool_mode")), QStringLiteral("transaction"));
    a.send("COMMIT;");
    // Once a commits, the connection goes to b and its queued statement is answered.
    EXPECT_TRUE(b.waitForLine("b served"));
    EXPECT_EQ(pooler.serverConnectionCount(database), 1);
}

TEST(PgBouncerTestServerTest, SettingsTakeEffectOnReturnAndAreRestored)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    PgBouncerTestServer &pooler = PgBouncerTestServer::instance();
    const QString database = server.createDatabase();
    const QString uri = pooler.appUriWithPassword(database);
    {
        SCOPED_TRACE("client_idle_timeout");
        RestorePgBouncerSettings restore;
        // One second of client inactivity makes PgBouncer close the connection. The sleep below
        // waits 2.5 s so the check has run.
        pooler.setClientIdleTimeout(1);
        LibpqSession idle(uri);
        ASSERT_EQ(idle.value(QStringLiteral("SELECT 1")), QStringLiteral("1")) << idle.error().toStdString();
        QThread::msleep(2500);
        EXPECT_FALSE(idle.value(QStringLiteral("SELECT 1")).has_value()) << "PgBouncer cut the idle client";
        EXPECT_TRUE(idle.error().contains(QLatin1String("client_idle_timeout"))) << idle.error().toStdString();
    }
    {
        SCOPED_TRACE("max_client_conn");
        RestorePgBouncerSettings restore;
        // With room for two clients, the third connection is refused with the max_client_conn
        // error.
        pooler.setMaxClientConnections(2);
        LibpqSession first(uri);
        LibpqSession second(uri);
        EXPECT_TRUE(first.isOpen() && second.isOpen()) << first.error().toStdString() << second.error().toStdString();
        LibpqSession third(uri);
        EXPECT_FALSE(third.isOpen());
        EXPECT_TRUE(third.error().contains(QLatin1String("max_client_conn"))) << third.error().toStdString();
    }
    // A limit this large must be rejected rather than applied.
    EXPECT_THROW(pooler.setMaxClientConnections(1000000), std::runtime_error) << "beyond its open-file limit";

    // Reads SHOW CONFIG into a key-to-value map to confirm that each guard put its setting back.
    QHash<QString, QString> config;
    for (const auto &row : pooler.adminRows(QStringLiteral("SHOW CONFIG")))
        config.insert(row.value(QStringLiteral("key")), row.value(QStringLiteral("value")));
    EXPECT_EQ(config.value(QStringLiteral("client_idle_timeout")), QStringLiteral("0"));
    EXPECT_EQ(config.value(QStringLiteral("max_client_conn")), QString::number(PgBouncerTestServer::kMaxClientConnections));
    EXPECT_EQ(config.value(QStringLiteral("default_pool_size")), QString::number(PgBouncerTestServer::kDefaultPoolSize));
    EXPECT_EQ(config.value(QStringLiteral("pool_mode")), QStringLiteral("transaction"));
    EXPECT_EQ(config.value(QStringLiteral("server_reset_query")), QString());
}

TEST(PgBouncerTestServerTest, HoldsAThousandClientsAtOnce)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    PgBouncerTestServer &pooler = PgBouncerTestServer::instance();
    const QString database = server.createDatabase();
    constexpr int kClients = 1000;
    // This process holds them all too.
    rlimit limit{};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    if (limit.rlim_cur < rlim_t(kClients + 200)) {
        limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kClients + 200);
        ASSERT_EQ(::setrlimit(RLIMIT_NOFILE, &limit), 0);
    }
    // Fails here if the hard limit caps the soft limit below 1200.
    ASSERT_GE(limit.rlim_cur, rlim_t(kClients + 200)) << "this process may not open enough files";

    // unique_ptr keeps each session at a fixed address while the vector grows.
    std::vector<std::unique_ptr<LibpqSession>> clients;
    for (int i = 0; i < kClients; ++i) {
        clients.push_back(std::make_unique<LibpqSession>(pooler.appUriWithPassword(database)));
        ASSERT_TRUE(clients.back()->isOpen()) << "client " << i << ": " << clients.back()->error().toStdString();
    }
    // cl_active equal to 1000 shows every client is connected at the same time.
    EXPECT_EQ(poolOf(database).value(QStringLiteral("cl_active")), QString::number(kClients)) << "every one connected at once";
    for (const auto &client : clients)
        ASSERT_EQ(client->value(QStringLiteral("SELECT 1")), QStringLiteral("1")) << client->error().toStdString();
    // A thousand clients must still use no more than kDefaultPoolSize server connections.
    EXPECT_LE(pooler.serverConnectionCount(database), PgBouncerTestServer::kDefaultPoolSize);
}

TEST(PgBouncerTestServerTest, ServesNewClientsAtOnceAfterTheServerRestarts)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    PgBouncerTestServer &pooler = PgBouncerTestServer::instance();
    const QString database = server.createDatabase();
    ASSERT_EQ(psqlCommand(pooler.appUri(database), QStringLiteral("SELECT 1")).out, QStringLiteral("1"));
    // After one query the pool holds exactly one server connection, which the restart below ends.
    EXPECT_EQ(pooler.serverConnectionCount(database), 1);

    server.restartFast();
    // The first client after the restart must succeed at once, without first getting an error from
    // the old connection.
    const Psql after = psqlCommand(pooler.appUri(database), QStringLiteral("SELECT 1"));
    EXPECT_EQ(after.exitCode, 0) << after.err.toStdString();
    EXPECT_EQ(after.out, QStringLiteral("1"));
}

} // namespace
