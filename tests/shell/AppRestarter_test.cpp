/*
 * Checks that a running program can be restarted by pid and path without a shell running any part
 * of that path. A copied probe binary is started detached from a folder and file name full of
 * spaces, quotes and substitutions. It writes one tab-separated line per start, holding pid, path
 * and a setting, to the file named by an environment variable. The test restarts it and checks
 * that one new process of the same canonical path started, saw a setting written just before, and
 * that no substitution ran. A second test checks the shell argument list keeps pid and path out of
 * the script text.
 */
#include "tests/support/TestEnvironment.h"
#include "WexloBar/shell/AppRestarter.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <csignal>
#include <sys/types.h>

using namespace std::chrono_literals;

namespace {

// A missing or unreadable file gives an empty list, so polling continues until the probe has
// written.
QStringList logLines(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

bool isRunning(qint64 pid)
{
    // Signal 0 is not delivered; a zero return means a process with that pid exists and may be
    // signalled.
    return ::kill(pid_t(pid), 0) == 0;
}

class AppRestarterTest : public IsolatedTest
{
};

TEST_F(AppRestarterTest, RestartsTheSameProgramFromAPathWithShellCharactersAndRunsNothingElse)
{
    // A fresh UUID per run keeps a leftover file from an earlier run from faking a result.
    const QString marker = QDir::tempPath() + QStringLiteral("/wexlobar-restart-") + QUuid::createUuid().toString(QUuid::Id128);
    QTemporaryDir root;
    // The folder holds spaces, quotes and a command substitution that would create the marker.
    const QString folder = root.filePath(QStringLiteral("dir with spaces $(touch %1) 'q\" `touch %1`").arg(marker));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString program = QDir(folder).filePath(QStringLiteral("restart probe $(touch %1)").arg(marker.section(QLatin1Char('/'), -1)));
    // The probe is copied from the path the build supplies, so it runs under the awkward name.
    ASSERT_TRUE(QFile::copy(QStringLiteral(WEXLOBAR_RESTART_PROBE), program));
    QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    const QString log = root.filePath(QStringLiteral("probe.log"));
    qputenv("WEXLOBAR_PROBE_LOG", log.toUtf8());
    qint64 firstPid = 0;
    ASSERT_TRUE(QProcess::startDetached(program, {}, QString(), &firstPid));
    // The first start has written its line before the restart is requested.
    ASSERT_TRUE(waitUntil([&] { return logLines(log).size() == 1; }, 5s));

    // Changed just before the restart: the new process must see it.
    defaults->setString(QStringLiteral("probeSetting"), QStringLiteral("changed before restart"));
    ASSERT_TRUE(AppRestarter::restart(firstPid, program));

    const bool restarted = waitUntil([&] { return logLines(log).size() == 2; }, 5s);
    const QStringList lines = logLines(log);
    qint64 secondPid = 0;
    // The second pid is parsed before the assertion, so a failure message can still print the log.
    if (lines.size() >= 2)
        secondPid = lines[1].section(QLatin1Char('\t'), 0, 0).toLongLong();
    ASSERT_TRUE(restarted) << qPrintable(lines.join(QLatin1Char('|')));

    // The old process must be gone within 2 s.
    EXPECT_TRUE(waitUntil([&] { return !isRunning(firstPid); }, 2s));
    EXPECT_NE(secondPid, firstPid);
    EXPECT_TRUE(isRunning(secondPid));
    const QString canonical = QFileInfo(program).canonicalFilePath();
    EXPECT_EQ(lines[0].section(QLatin1Char('\t'), 1, 1), canonical);
    EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 1, 1), canonical);
    EXPECT_EQ(lines[1].section(QLatin1Char('\t'), 2), QStringLiteral("changed before restart"));
    spinEventLoop(200ms); // nothing more starts
    EXPECT_EQ(logLines(log).size(), 2);
    EXPECT_FALSE(QFile::exists(marker));
    // The file-name substitution would create its file relative to the current directory, so both
    // places are checked.
    EXPECT_FALSE(QFile::exists(QDir::current().filePath(marker.section(QLatin1Char('/'), -1))));

    // Ends whichever probes are still running, so none outlives the test.
    if (secondPid > 0)
        ::kill(pid_t(secondPid), SIGTERM);
    if (isRunning(firstPid))
        ::kill(pid_t(firstPid), SIGTERM);
    qunsetenv("WEXLOBAR_PROBE_LOG");
}

// The pid and path are passed as positional arguments after `sh`, which becomes `$0`. The script
// at index 1 refers to "$1" and never contains the literal pid 4242.
TEST(AppRestarterArguments, KeepValuesOutOfTheScript)
{
    const QStringList args = AppRestarter::arguments(4242, QStringLiteral("/tmp/a b/$(reboot)"));
    ASSERT_EQ(args.size(), 5);
    EXPECT_EQ(args[0], QStringLiteral("-c"));
    EXPECT_EQ(args[2], QStringLiteral("sh"));
    EXPECT_EQ(args[3], QStringLiteral("4242"));
    EXPECT_EQ(args[4], QStringLiteral("/tmp/a b/$(reboot)"));
    EXPECT_FALSE(args[1].contains(QStringLiteral("4242")));
    EXPECT_TRUE(args[1].contains(QStringLiteral("kill -9 \"$1\"")));
}

} // namespace
