// One copy per desktop session, told by the name on a session bus of the test's own, or without
// a bus by the lock in a runtime folder of the test's own. Each SessionInstance stands for one
// start of the program: the bus sees each on a connection of its own, and each opens the lock
// file itself, as another process would.
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/SessionInstance.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>

#include <csignal>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <memory>

using namespace std::chrono_literals;

namespace {

const QString name = QStringLiteral("app.example.Tool");

using Claim = SessionInstance::Claim;

struct Way
{
    const char *what;
    bool onBus;
};
const Way ways[] = {
    {"on the session bus", true},
    {"without a bus, by the lock in the runtime folder", false},
};

class SessionInstanceTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ASSERT_TRUE(bus.isRunning());
        ASSERT_TRUE(runtime.isValid());
    }
    void TearDown() override
    {
        QDBusConnection::disconnectFromBus(noBusName);
        IsolatedTest::TearDown();
    }

    // A start in a session: on `sessionBus` (the test's, by default), or with no bus at all; in
    // `folder` (the test's runtime folder, by default).
    std::unique_ptr<SessionInstance> start(bool onBus, PrivateSessionBus *sessionBus = nullptr, QString folder = {})
    {
        if (folder.isNull())
            folder = runtime.path();
        const QDBusConnection connection = onBus ? (sessionBus ? sessionBus : &bus)->connect(QStringLiteral("start")) : noBus();
        return std::make_unique<SessionInstance>(name, connection, folder);
    }

    static inline const QString noBusName = QStringLiteral("wexlobar-test-no-session-bus");
    static QDBusConnection noBus() { return QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/wexlobar-bus"), noBusName); }

    PrivateSessionBus bus;
    QTemporaryDir runtime;
};

TEST_F(SessionInstanceTest, ASecondStartIsRefusedAndHandsOverToTheFirstUntilTheFirstEnds)
{
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        auto first = start(way.onBus);
        QSignalSpy told(first.get(), &SessionInstance::activationRequested);
        ASSERT_EQ(runTask(first->claim()), Claim::owned);
        // The bus alone decides where there is one: nothing is put in the runtime folder.
        EXPECT_EQ(QFile::exists(first->lockFilePath()), !way.onBus);

        for (int again = 1; again <= 2; ++again) {
            const auto second = start(way.onBus);
            QSignalSpy secondTold(second.get(), &SessionInstance::activationRequested);
            EXPECT_EQ(runTask(second->claim()), Claim::handedOver);
            EXPECT_TRUE(waitUntil([&] { return told.count() == again; }, 2s));
            EXPECT_EQ(secondTold.count(), 0);
        }
        spinEventLoop(100ms);
        EXPECT_EQ(told.count(), 2) << "one hand-over told more than once";

        // Once the first has ended, the next start is the session's.
        first.reset();
        const auto next = start(way.onBus);
        EXPECT_EQ(runTask(next->claim()), Claim::owned);
    }
}

TEST_F(SessionInstanceTest, StartsInTwoSessionsBothRun)
{
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        PrivateSessionBus otherBus;
        QTemporaryDir otherRuntime;
        ASSERT_TRUE(otherBus.isRunning());
        const auto here = start(way.onBus);
        const auto there = start(way.onBus, &otherBus, otherRuntime.path());
        QSignalSpy hereTold(here.get(), &SessionInstance::activationRequested);
        EXPECT_EQ(runTask(here->claim()), Claim::owned);
        EXPECT_EQ(runTask(there->claim()), Claim::owned);
        spinEventLoop(100ms);
        EXPECT_EQ(hereTold.count(), 0);
    }
}

TEST_F(SessionInstanceTest, WithoutABusAndARuntimeFolderEveryStartRunsUnchecked)
{
    SessionInstance first(name, noBus(), QString());
    SessionInstance second(name, noBus(), QString());
    EXPECT_EQ(runTask(first.claim()), Claim::unchecked);
    EXPECT_EQ(runTask(second.claim()), Claim::unchecked);
}

// A socket file that nothing listens on, as a copy killed while it listened leaves it.
bool leaveDeadSocket(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray encoded = QFile::encodeName(path);
    std::strncpy(address.sun_path, encoded.constData(), sizeof address.sun_path - 1);
    const bool bound = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return bound && QFile::exists(path);
}

TEST_F(SessionInstanceTest, WhatACopyKilledWithoutABusLeavesDoesNotBlockTheNextStart)
{
    SessionInstance probe(name, noBus(), runtime.path());
    // A copy that held the lock (flock(1), its process id written into the file as the program
    // writes its own) and was killed with signal 9, its socket left behind.
    QProcess holder;
    holder.setChildProcessModifier([] { ::setpgid(0, 0); });
    holder.start(QStringLiteral("flock"), {QStringLiteral("-x"), probe.lockFilePath(), QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                          QStringLiteral("echo $$ >\"$0\"; exec sleep 30"), probe.lockFilePath()});
    ASSERT_TRUE(holder.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return !fileContents(probe.lockFilePath()).trimmed().isEmpty(); }, 5s));
    EXPECT_EQ(QProcess::execute(QStringLiteral("flock"), {QStringLiteral("-n"), probe.lockFilePath(), QStringLiteral("true")}), 1)
        << "the holder does not hold the lock";
    ::kill(-pid_t(holder.processId()), SIGKILL);
    ASSERT_TRUE(holder.waitForFinished(5000));
    ASSERT_TRUE(leaveDeadSocket(probe.socketPath()));
    const QByteArray leftPid = fileContents(probe.lockFilePath()).trimmed();
    ASSERT_FALSE(leftPid.isEmpty());

    const auto first = start(false);
    QSignalSpy told(first.get(), &SessionInstance::activationRequested);
    QElapsedTimer took;
    took.start();
    ASSERT_EQ(runTask(first->claim()), Claim::owned);
    EXPECT_LT(took.elapsed(), 1000) << "the start waited on what the dead copy left";
    EXPECT_EQ(fileContents(first->lockFilePath()).trimmed(), QByteArray::number(QCoreApplication::applicationPid()));

    // Its own socket took the dead one's place: a second start reaches it.
    const auto second = start(false);
    EXPECT_EQ(runTask(second->claim()), Claim::handedOver);
    EXPECT_TRUE(waitUntil([&] { return told.count() == 1; }, 2s));
}

TEST_F(SessionInstanceTest, ARelaunchedCopyWaitsForTheCopyBeforeItAndNeverHandsOverToIt)
{
    // In this process every start has this process's id: the copy before is the one with it.
    const qint64 before = QCoreApplication::applicationPid();
    for (const Way &way : ways) {
        SCOPED_TRACE(way.what);
        auto previous = start(way.onBus);
        QSignalSpy previousTold(previous.get(), &SessionInstance::activationRequested);
        ASSERT_EQ(runTask(previous->claim()), Claim::owned);

        // It lets go 0.3 s into the wait; the new copy takes the session then.
        QTimer::singleShot(300ms, [&] { previous.reset(); });
        const auto relaunched = start(way.onBus);
        QElapsedTimer took;
        took.start();
        EXPECT_EQ(runTask(relaunched->claim(before, 3s)), Claim::owned);
        EXPECT_GE(took.elapsed(), 290);
        EXPECT_LT(took.elapsed(), 2000);
        EXPECT_EQ(previousTold.count(), 0) << "handed over to the copy on its way out";
        QSignalSpy relaunchedTold(relaunched.get(), &SessionInstance::activationRequested);
        EXPECT_EQ(runTask(start(way.onBus)->claim()), Claim::handedOver);
        EXPECT_TRUE(waitUntil([&] { return relaunchedTold.count() == 1; }, 2s));

        // One that never lets go: the wait ends, and still nothing is handed to it.
        QSignalSpy relaunchedToldAgain(relaunched.get(), &SessionInstance::activationRequested);
        took.restart();
        EXPECT_EQ(runTask(start(way.onBus)->claim(before, 400ms)), Claim::predecessorStayed);
        EXPECT_GE(took.elapsed(), 390);
        spinEventLoop(100ms);
        EXPECT_EQ(relaunchedToldAgain.count(), 0);

        // A session held by another copy than the one before: handed over to it at once.
        took.restart();
        EXPECT_EQ(runTask(start(way.onBus)->claim(qint64(::getppid()), 3s)), Claim::handedOver);
        EXPECT_LT(took.elapsed(), 1000);
        EXPECT_TRUE(waitUntil([&] { return relaunchedToldAgain.count() == 1; }, 2s));
    }
}

} // namespace
