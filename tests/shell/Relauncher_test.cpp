#include "tests/support/TestEnvironment.h"
#include "WexloBar/shell/Relauncher.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <fcntl.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

// The lifeline's two ends, as scripts/run.sh holds them: this test keeps the read end.
class RelauncherTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ASSERT_EQ(::pipe(ends), 0);
        ::fcntl(ends[0], F_SETFD, FD_CLOEXEC);
        qputenv(Relauncher::lifelineVariable, QByteArray::number(ends[1]));
        Relauncher::adoptLifeline();
    }
    void TearDown() override
    {
        for (int &fd : ends) {
            if (fd >= 0)
                ::close(fd);
        }
        Relauncher::adoptLifeline(); // none in the environment: none handed on from here
        IsolatedTest::TearDown();
    }

    // Whether anything still holds the write end: false once a read sees the end of file.
    bool writerLeft(std::chrono::milliseconds within)
    {
        ::fcntl(ends[0], F_SETFL, O_NONBLOCK);
        return waitUntil(
            [&] {
                char byte = 0;
                return ::read(ends[0], &byte, 1) == 0;
            },
            within);
    }

    int ends[2] = {-1, -1};
};

TEST_F(RelauncherTest, OnlyTheRelaunchHoldsTheLifelineAndItStaysInThisProcessGroup)
{
    EXPECT_EQ(Relauncher::lifeline(), ends[1]);
    EXPECT_TRUE(qgetenv(Relauncher::lifelineVariable).isEmpty()) << "programs started otherwise would see it";
    const int ownEnd = ends[1];

    // A program started the ordinary way does not get it.
    QTemporaryDir folder;
    const QString otherLog = folder.filePath(QStringLiteral("other"));
    QProcess other;
    other.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("ls /proc/$$/fd >\"$1\"; echo \"[${WEXLOBAR_LIFELINE_FD-}]\" >>\"$1\""),
                                           QStringLiteral("sh"), otherLog});
    ASSERT_TRUE(other.waitForFinished(5000));
    QFile otherFile(otherLog);
    ASSERT_TRUE(otherFile.open(QIODevice::ReadOnly));
    const QStringList otherFds = QString::fromUtf8(otherFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_FALSE(otherFds.contains(QString::number(ownEnd))) << qPrintable(otherFds.join(QLatin1Char(' ')));
    EXPECT_EQ(otherFds.value(otherFds.size() - 1), QStringLiteral("[]"));

    // The relaunch shell holds it, and names it to the copy it starts; it runs in this
    // process group, where a terminal's Ctrl+C reaches it.
    const QString shellLog = folder.filePath(QStringLiteral("shell"));
    // One this process was started with names a copy long gone: the relaunch names this one.
    qputenv(Relauncher::predecessorVariable, "1");
    ASSERT_TRUE(Relauncher::startShell({QStringLiteral("-c"),
                                        QStringLiteral("{ ls /proc/$$/fd; echo \"[$WEXLOBAR_LIFELINE_FD]\"; echo \"predecessor $WEXLOBAR_PREDECESSOR_PID\"; "
                                                       "cut -d' ' -f5 /proc/$$/stat; } >\"$1.part\"; "
                                                       "mv \"$1.part\" \"$1\"; sleep 0.5"),
                                        QStringLiteral("sh"), shellLog}));
    qunsetenv(Relauncher::predecessorVariable);
    ::close(ends[1]);
    ends[1] = -1;
    ASSERT_TRUE(waitUntil([&] { return QFile::exists(shellLog); }, 5s));
    QFile shellFile(shellLog);
    ASSERT_TRUE(shellFile.open(QIODevice::ReadOnly));
    const QStringList shellLines = QString::fromUtf8(shellFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    EXPECT_TRUE(shellLines.contains(QString::number(ownEnd))) << qPrintable(shellLines.join(QLatin1Char(' ')));
    EXPECT_TRUE(shellLines.contains(QStringLiteral("[%1]").arg(ownEnd)));
    // The copy it starts waits for this one to let go of the session.
    EXPECT_TRUE(shellLines.contains(QStringLiteral("predecessor %1").arg(QCoreApplication::applicationPid())));
    EXPECT_EQ(shellLines.value(shellLines.size() - 1).trimmed().toLongLong(), qint64(::getpgrp()));

    // The end of file comes once the shell has ended, and not before.
    EXPECT_FALSE(writerLeft(200ms)) << "the lifeline closed while the relaunch still ran";
    EXPECT_TRUE(writerLeft(5s));
}

TEST(RelauncherPredecessor, IsTakenFromTheEnvironmentOnce)
{
    struct Case
    {
        const char *what;
        const char *value;
        qint64 pid;
    };
    const Case cases[] = {
        {"a process id", "4242", 4242},
        {"none set", nullptr, 0},
        {"not a number", "42x", 0},
        {"not a process", "0", 0},
        {"a negative one, which kill() would take for a process group", "-4242", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.value)
            qputenv(Relauncher::predecessorVariable, c.value);
        EXPECT_EQ(Relauncher::adoptPredecessor(), c.pid);
        EXPECT_FALSE(qEnvironmentVariableIsSet(Relauncher::predecessorVariable));
        EXPECT_EQ(Relauncher::adoptPredecessor(), 0) << "taken twice";
    }
}

} // namespace
