// The shared store while the server's wall clock or the copy's own steps by two minutes, against
// a real server and a copy in a process of its own, each on a clock of its own (libfaketime):
// what the copy's callers are told, what reaches the server and when, and what the copy says.
#include "tests/support/PostgresTestServer.h"
#include "tests/support/ShiftedClock.h"
#include "tests/support/TestEnvironment.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QScopeGuard>
#include <QThread>

#include <memory>

#ifndef WEXLOBAR_STORE_COPY
#error "WEXLOBAR_STORE_COPY names the program that runs a copy of the store"
#endif

using namespace std::chrono_literals;

namespace {

// A call's whole time in the copy; the row lock below is held past it.
constexpr int kStatementMs = 2000;

// A copy of the shared store in a process of its own (tests/support/StoreCopyMain.cpp) on
// `clock`, driven a call at a time.
class StoreCopy
{
public:
    StoreCopy(const QString &uri, const QString &keptFile, const ShiftedClock &clock)
    {
        QProcessEnvironment environment = PostgresTestServer::cleanClientEnvironment();
        environment.insert(clock.environment());
        m_process.setProcessEnvironment(environment);
        m_process.start(QStringLiteral(WEXLOBAR_STORE_COPY), {uri, keptFile, QString::number(kStatementMs)});
        if (!m_process.waitForStarted(10000))
            ADD_FAILURE() << "the copy does not start: " << m_process.errorString().toStdString();
    }
    ~StoreCopy()
    {
        m_process.closeWriteChannel(); // it ends at the end of its input
        if (!m_process.waitForFinished(10000))
            m_process.kill();
        m_process.waitForFinished();
    }
    StoreCopy(const StoreCopy &) = delete;
    StoreCopy &operator=(const StoreCopy &) = delete;

    // What the caller was told: "ok", or "failed <code>: <message>".
    std::string call(const QString &line)
    {
        m_process.write(line.toUtf8() + '\n');
        QElapsedTimer timer;
        timer.start();
        while (!m_process.canReadLine() && timer.elapsed() < 30000)
            m_process.waitForReadyRead(50);
        return m_process.canReadLine() ? m_process.readLine().trimmed().toStdString() : "<no answer>";
    }
    // The store's console lines so far, a line each.
    std::string consoleLines()
    {
        m_console += QString::fromUtf8(m_process.readAllStandardError());
        QStringList found;
        for (const QString &line : m_console.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
            if (line.contains(QLatin1String("[DocumentStore]")))
                found << line;
        }
        return found.join(QLatin1Char('\n')).toStdString();
    }

private:
    QProcess m_process;
    QString m_console;
};

// Whose clock steps, by how much, and whether the copy's connection sat idle past its check
// before the first write or had answered just before.
struct Step {
    const char *what;
    bool ofServer;
    std::chrono::seconds by;
    bool idle;
};

void PrintTo(const Step &row, std::ostream *os)
{
    *os << row.what;
}

// One server of their own, on a clock the tests shift; the shared instance keeps the real time.
class SharedStoreClockStepTest : public IsolatedTest, public ::testing::WithParamInterface<Step>
{
protected:
    static void SetUpTestSuite()
    {
        serverClock = new ShiftedClock;
        server = new PostgresTestServer(serverClock->environment());
    }
    static void TearDownTestSuite()
    {
        delete server;
        delete serverClock;
    }

    // Each document's id and "n", as "id=n,...".
    std::string documents(const QString &database)
    {
        return server
            ->sql(database, QStringLiteral("SELECT coalesce(string_agg(id || '=' || (data->>'n'), ',' ORDER BY id), '') "
                                           "FROM documents WHERE collection <> '__writers__';"))
            .toStdString();
    }

    static inline ShiftedClock *serverClock = nullptr;
    static inline PostgresTestServer *server = nullptr;
};

} // namespace

// The copy connects (learning the server's clock), then a clock steps: a write its caller waits
// on and a kept one, made right after, are each done the first time, with nothing said. And a
// write that then waits for a row held past its time fails, and is never done afterwards.
TEST_P(SharedStoreClockStepTest, AStepOfEitherClockCostsNoWriteAndDoesNoFailedOneLate)
{
    const Step &step = GetParam();
    auto resetServerClock = qScopeGuard([] { serverClock->setOffset(0s); });
    ShiftedClock copyClock;
    const QString database = server->createDatabase();
    StoreCopy copy(server->appUriWithPassword(database), dataDir() + QStringLiteral("/kept-writes.jsonl"), copyClock);
    ASSERT_EQ(copy.call(QStringLiteral("read user_requests r1")), "ok");

    (step.ofServer ? *serverClock : copyClock).setOffset(step.by);
    if (step.idle)
        QThread::msleep(1000);
    EXPECT_EQ(copy.call(QStringLiteral("now user_requests r1 1")), "ok");
    EXPECT_EQ(copy.call(QStringLiteral("kept global_incidents i1 1")), "ok");
    EXPECT_EQ(documents(database), "i1=1,r1=1") << "each there once its caller was answered";
    EXPECT_EQ(copy.consoleLines(), "");

    QProcess holder;
    holder.setProcessEnvironment(PostgresTestServer::cleanClientEnvironment());
    holder.start(server->programPath(QStringLiteral("psql")),
                 {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-d"), server->superuserUri(database), QStringLiteral("-c"),
                  QStringLiteral("BEGIN; SELECT 1 FROM documents WHERE id = 'r1' FOR UPDATE; SELECT pg_sleep(4); COMMIT;")});
    ASSERT_TRUE(holder.waitForStarted());
    auto endHolder = qScopeGuard([&holder] {
        holder.kill();
        holder.waitForFinished();
    });
    QElapsedTimer timer;
    timer.start();
    while (server->sql(database, QStringLiteral("SELECT count(*) FROM pg_locks WHERE mode = 'RowShareLock' AND granted;")) == QStringLiteral("0")
           && timer.elapsed() < 5000)
        QThread::msleep(50);
    // Right after the last answer, before any check of the connection learns the clock again: a
    // step that made the deadline later (the server's clock back, the copy's forward) is bounded
    // by the time the write has left.
    EXPECT_EQ(copy.call(QStringLiteral("now user_requests r1 2")).substr(0, 19), "failed unavailable:");
    ASSERT_TRUE(holder.waitForFinished(10000));
    QThread::msleep(500);
    EXPECT_EQ(documents(database), "i1=1,r1=1") << "nothing its caller was told had failed is done late";
}

INSTANTIATE_TEST_SUITE_P(
    Steps, SharedStoreClockStepTest,
    ::testing::Values(Step{"the server's clock two minutes forward", true, 120s, false},
                      Step{"the server's clock two minutes forward, the copy idle", true, 120s, true},
                      Step{"the server's clock two minutes back", true, -120s, false},
                      Step{"the server's clock two minutes back, the copy idle", true, -120s, true},
                      Step{"the copy's clock two minutes forward", false, 120s, false},
                      Step{"the copy's clock two minutes forward, the copy idle", false, 120s, true},
                      Step{"the copy's clock two minutes back", false, -120s, false},
                      Step{"the copy's clock two minutes back, the copy idle", false, -120s, true}),
    [](const ::testing::TestParamInfo<Step> &info) {
        std::string name;
        for (const char *c = info.param.what; *c; ++c)
            name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
        return name;
    });
