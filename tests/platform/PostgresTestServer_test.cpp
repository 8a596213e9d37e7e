#include "tests/support/PostgresTestServer.h"
#include "tests/support/TcpRelay.h"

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
#include <sys/socket.h>
#include <unistd.h>

#include <functional>
#include <optional>

#ifndef WEXLOBAR_POSTGRES_PROBE
#error "WEXLOBAR_POSTGRES_PROBE names the probe program"
#endif

namespace {

struct Psql
{
    int exitCode = -1;
    QString out;
    QString err;
};

enum class Password { environment, none, wrong };

QProcessEnvironment clientEnvironment(Password password)
{
    QProcessEnvironment environment = PostgresTestServer::cleanClientEnvironment();
    if (password == Password::environment)
        environment.insert(QStringLiteral("PGPASSWORD"), PostgresTestServer::instance().appPassword());
    else if (password == Password::wrong)
        environment.insert(QStringLiteral("PGPASSWORD"), QStringLiteral("not-the-password"));
    return environment;
}

QStringList psqlArguments(const QString &uri)
{
    return {QStringLiteral("-X"), QStringLiteral("-A"), QStringLiteral("-t"), QStringLiteral("-q"), QStringLiteral("-w"),
            QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"), QStringLiteral("-d"), uri};
}

// psql as a client of `uri`, run to its end (within 30 s).
Psql psql(const QString &uri, const QStringList &arguments, QProcessEnvironment environment = clientEnvironment(Password::environment))
{
    QProcess process;
    process.setProcessEnvironment(environment);
    process.start(PostgresTestServer::instance().programPath(QStringLiteral("psql")), psqlArguments(uri) + arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        return {-1, {}, QStringLiteral("psql did not finish")};
    }
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            QString::fromUtf8(process.readAllStandardOutput()).trimmed(), QString::fromUtf8(process.readAllStandardError()).trimmed()};
}

Psql psqlCommand(const QString &uri, const QString &statement, QProcessEnvironment environment = clientEnvironment(Password::environment))
{
    return psql(uri, {QStringLiteral("-c"), statement}, environment);
}

// A psql session fed line by line, through which a test runs statements while it watches.
class PsqlSession
{
public:
    explicit PsqlSession(const QString &uri)
    {
        m_process.setProcessEnvironment(clientEnvironment(Password::environment));
        m_process.start(PostgresTestServer::instance().programPath(QStringLiteral("psql")), psqlArguments(uri));
    }
    ~PsqlSession()
    {
        m_process.kill();
        m_process.waitForFinished();
    }
    void send(const QByteArray &line) { m_process.write(line + '\n'); m_process.waitForBytesWritten(5000); }
    bool waitForLine(const QByteArray &line)
    {
        QElapsedTimer timer;
        timer.start();
        while (timer.elapsed() < 10000) {
            while (m_process.canReadLine()) {
                if (m_process.readLine().trimmed() == line)
                    return true;
            }
            m_process.waitForReadyRead(100);
        }
        return false;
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

bool pollUntil(const std::function<bool()> &done, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > timeoutMs)
            return false;
        QThread::msleep(50);
    }
    return true;
}

QString relayUri(const TcpRelay &relay, const QString &database, const QString &options = {})
{
    return QStringLiteral("postgresql://%1@127.0.0.1:%2/%3%4").arg(PostgresTestServer::appRole()).arg(relay.port()).arg(database, options);
}

TEST(PostgresTestServerTest, DatabaseHasTheSchemaAndANameOfItsOwn)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString first = server.createDatabase();
    const QString second = server.createDatabase();
    EXPECT_NE(first, second);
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
    struct Case { const char *what; const char *statement; const char *refusal; };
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
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT data FROM documents;")), QStringLiteral("{\"n\": 2}"));
}

TEST(PostgresTestServerTest, AppRoleNeedsItsPasswordOverTcp)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString passFile = dir.filePath(QStringLiteral("pgpass"));
    {
        QFile file(passFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QStringLiteral("127.0.0.1:%1:%2:wexlobar_app:%3\n").arg(server.port()).arg(database, server.appPassword()).toUtf8());
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner); // libpq ignores a file others may read
    }
    QProcessEnvironment withPassFile = clientEnvironment(Password::none);
    withPassFile.insert(QStringLiteral("PGPASSFILE"), passFile);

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
    const QString schemaFile = QStringLiteral(WEXLOBAR_POSTGRES_SCHEMA);
    {
        SCOPED_TRACE("the role may create");
        const QString database = server.createEmptyDatabase(PostgresTestServer::SchemaRights::AppMayCreate);
        EXPECT_EQ(server.sql(database, QStringLiteral("SELECT to_regclass('documents') IS NULL;")), QStringLiteral("t"));
        const Psql created = psql(server.appUri(database), {QStringLiteral("-f"), schemaFile});
        EXPECT_EQ(created.exitCode, 0) << created.err.toStdString();
        EXPECT_EQ(psqlCommand(server.appUri(database), QStringLiteral("INSERT INTO documents VALUES ('c', 'a', '{}')")).exitCode, 0);
        EXPECT_EQ(server.sql(database, QStringLiteral("SELECT tableowner FROM pg_tables WHERE tablename = 'documents';")),
                  QStringLiteral("wexlobar_app"));
    }
    {
        SCOPED_TRACE("an administrator has to apply the file");
        const QString database = server.createEmptyDatabase(PostgresTestServer::SchemaRights::AppMayNotCreate);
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

    server.stop();
    struct Restart { ~Restart() { PostgresTestServer::instance().start(); } } restart; // for the next test, whatever happens
    EXPECT_FALSE(server.isRunning());
    const Psql refused = psqlCommand(server.appUri(database), QStringLiteral("SELECT 1"));
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.err.contains(QLatin1String("Connection refused"))) << refused.err.toStdString();
    {
        QTcpServer taker;
        EXPECT_TRUE(taker.listen(QHostAddress::LocalHost, port)) << "the port is free";
    }

    server.start();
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
    EXPECT_EQ(relay.acceptedCount(), 1);
    EXPECT_GT(relay.clientBytes(), 0);
    EXPECT_GT(relay.serverBytes(), 0);

    PsqlSession session(relayUri(relay, database));
    session.send("SELECT pg_sleep(60);");
    const auto sleeping = [&] {
        return server.sql(database, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'wexlobar_app' "
                                                   "AND query LIKE 'SELECT pg_sleep%' AND state = 'active';"))
               == QLatin1String("1");
    };
    ASSERT_TRUE(pollUntil(sleeping, 10000));
    EXPECT_EQ(relay.openCount(), 1);
    relay.cutAll();
    EXPECT_EQ(relay.openCount(), 0);
    QString err;
    const std::optional<int> ended = session.waitForEnd(&err);
    ASSERT_TRUE(ended.has_value()) << "psql notices the cut at once";
    EXPECT_NE(*ended, 0);
    EXPECT_TRUE(err.contains(QLatin1String("server closed the connection unexpectedly"))
                || err.contains(QLatin1String("connection to server was lost")))
        << err.toStdString();

    // The relay keeps relaying new connections.
    EXPECT_EQ(psqlCommand(relayUri(relay, database), QStringLiteral("SELECT 1")).out, QStringLiteral("1"));
    EXPECT_EQ(relay.acceptedCount(), 3);
}

TEST(PostgresTestServerTest, SilentRelayAcceptsAndNeverAnswers)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    TcpRelay relay(QStringLiteral("127.0.0.1"), server.port());
    relay.setSilent(true);

    QElapsedTimer timer;
    timer.start();
    const Psql result = psqlCommand(relayUri(relay, database, QStringLiteral("?connect_timeout=2")), QStringLiteral("SELECT 1"));
    EXPECT_NE(result.exitCode, 0);
    EXPECT_TRUE(result.err.contains(QLatin1String("timeout expired"))) << result.err.toStdString();
    EXPECT_GE(timer.elapsed(), 1900);
    EXPECT_EQ(relay.acceptedCount(), 1);
    EXPECT_EQ(relay.serverBytes(), 0);
    EXPECT_EQ(relay.clientBytes(), 0);

    relay.setSilent(false);
    EXPECT_EQ(psqlCommand(relayUri(relay, database), QStringLiteral("SELECT 1")).out, QStringLiteral("1"));
}

TEST(PostgresTestServerTest, RelayCutsAWriteInItsMiddle)
{
    PostgresTestServer &server = PostgresTestServer::instance();
    const QString database = server.createDatabase();
    TcpRelay relay(QStringLiteral("127.0.0.1"), server.port());
    PsqlSession session(relayUri(relay, database));
    session.send("SELECT 'ready';");
    ASSERT_TRUE(session.waitForLine("ready"));

    const qint64 before = relay.clientBytes();
    relay.cutAfterClientBytes(1000);
    session.send("INSERT INTO documents VALUES ('c', 'big', jsonb_build_object('text', '" + QByteArray(200000, 'x') + "'));");
    QString err;
    const std::optional<int> ended = session.waitForEnd(&err);
    ASSERT_TRUE(ended.has_value());
    EXPECT_NE(*ended, 0);
    EXPECT_EQ(relay.clientBytes(), before + 1000);
    EXPECT_EQ(server.sql(database, QStringLiteral("SELECT count(*) FROM documents;")), QStringLiteral("0"));
}

// The server and its folder go with the process that started them, however it ends.
TEST(PostgresTestServerTest, NothingOutlivesTheProcess)
{
    struct Case { const char *what; bool kill; };
    for (const Case c : {Case{"killed (SIGKILL)", true}, Case{"returns from main", false}}) {
        SCOPED_TRACE(c.what);
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(WEXLOBAR_POSTGRES_PROBE), c.kill ? QStringList{} : QStringList{QStringLiteral("exit")});
        ASSERT_TRUE(probe.waitForStarted());
        QElapsedTimer timer;
        timer.start();
        while (!probe.canReadLine() && timer.elapsed() < 30000)
            probe.waitForReadyRead(100);
        const QStringList line = QString::fromLocal8Bit(probe.readLine()).trimmed().split(QLatin1Char(' '));
        ASSERT_EQ(line.size(), 2);
        const QString folder = line[0];
        const quint16 port = quint16(line[1].toUInt());

        pid_t postmaster = 0;
        if (c.kill) {
            EXPECT_TRUE(accepting(port));
            QFile pidFile(folder + QStringLiteral("/data/postmaster.pid"));
            ASSERT_TRUE(pidFile.open(QIODevice::ReadOnly));
            postmaster = pid_t(pidFile.readLine().trimmed().toInt());
            ASSERT_GT(postmaster, 0);
            probe.kill();
        }
        ASSERT_TRUE(probe.waitForFinished(30000));
        if (c.kill) {
            const auto gone = [&] { return !QDir(folder).exists() && ::kill(postmaster, 0) != 0 && errno == ESRCH; };
            EXPECT_TRUE(pollUntil(gone, 20000));
        } else {
            EXPECT_EQ(probe.exitCode(), 0);
            EXPECT_FALSE(QDir(folder).exists()) << "gone before the process ended";
        }
        EXPECT_FALSE(accepting(port));
    }
}

} // namespace
