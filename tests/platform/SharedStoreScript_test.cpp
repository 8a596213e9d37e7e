// scripts/shared-store.sh as a user runs it: started in a terminal or in the background, its
// printed lines used as printed, a restart of its server, and its end at Ctrl-C or SIGTERM.
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHostedServices.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpSocket>
#include <QUrl>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <optional>

#ifndef WEXLOBAR_SHARED_STORE_SCRIPT
#error "WEXLOBAR_SHARED_STORE_SCRIPT names scripts/shared-store.sh"
#endif

using namespace std::chrono_literals;

namespace {

const QString closingLine = QStringLiteral("Ctrl-C (or SIGTERM) stops the server and removes ");

// One run of the script, read as it prints. Whatever a test leaves running is ended with
// SIGTERM (then SIGKILL), so no server outlives the test.
class ScriptRun
{
public:
    enum class Started { inATerminal, inTheBackground };

    explicit ScriptRun(Started how)
    {
        const QString script = QStringLiteral(WEXLOBAR_SHARED_STORE_SCRIPT);
        if (how == Started::inATerminal) {
            m_process.start(QStringLiteral("bash"), {script});
        } else {
            // A background job of a shell without job control, as in a script: SIGINT is ignored
            // from its start.
            m_process.start(QStringLiteral("bash"),
                            {QStringLiteral("-c"), QStringLiteral("\"$0\" & echo \"script $!\"; wait $!"), script});
        }
        if (!m_process.waitForStarted(5000))
            return;
        if (how == Started::inATerminal)
            m_pid = m_process.processId();
    }
    ~ScriptRun()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        if (m_pid > 0)
            ::kill(m_pid, SIGTERM);
        if (!m_process.waitForFinished(30000))
            m_process.kill();
        m_process.waitForFinished(5000);
    }

    // Until the script has printed all its lines (a minute at most: a cluster is made).
    bool waitForLines()
    {
        const bool printed = waitUntil([&] { return out().contains(closingLine) || m_process.state() == QProcess::NotRunning; }, 60s);
        if (m_pid <= 0) {
            for (const QString &line : out().split(QLatin1Char('\n'))) {
                if (line.startsWith(QStringLiteral("script ")))
                    m_pid = line.mid(7).toLongLong();
            }
        }
        return printed && out().contains(closingLine) && m_pid > 0;
    }
    QString out()
    {
        m_out += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_out;
    }
    QString err()
    {
        m_err += QString::fromUtf8(m_process.readAllStandardError());
        return m_err;
    }
    // The line of its output that starts with `start`, without it ("" when none does).
    QString lineAfter(const QString &start)
    {
        for (const QString &line : out().split(QLatin1Char('\n'))) {
            if (line.startsWith(start))
                return line.mid(start.size());
        }
        return {};
    }
    // The value of one of its `export NAME='value'` lines.
    QString exported(const QString &name)
    {
        QString value = lineAfter(QStringLiteral("export %1=").arg(name));
        return value.size() >= 2 ? value.mid(1, value.size() - 2) : QString();
    }
    // The printed line that holds `part`.
    QString lineWith(const QString &part)
    {
        for (const QString &line : out().split(QLatin1Char('\n'))) {
            if (line.contains(part))
                return line;
        }
        return {};
    }
    QString folder() { return QFileInfo(exported(QStringLiteral("PGPASSFILE"))).path(); }
    quint16 port() { return QUrl(exported(QStringLiteral("WEXLOBAR_DOCUMENT_STORE"))).port(); }

    void signal(int number) { ::kill(m_pid, number); }
    bool waitForEnd(std::chrono::milliseconds timeout)
    {
        return waitUntil([&] { return m_process.state() == QProcess::NotRunning; }, timeout);
    }

private:
    QProcess m_process;
    qint64 m_pid = 0;
    QString m_out;
    QString m_err;
};

// A line printed for the user's shell, run by one.
int runInAShell(const QString &line, QString *output = nullptr)
{
    QProcess shell;
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.start(QStringLiteral("bash"), {QStringLiteral("-c"), line});
    if (!shell.waitForFinished(60000)) {
        shell.kill();
        shell.waitForFinished(5000);
        return -1;
    }
    if (output)
        *output = QString::fromUtf8(shell.readAll());
    return shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1;
}

bool answersOn(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(2000);
}

class SharedStoreScriptTest : public IsolatedTest
{
protected:
    void TearDown() override
    {
        qunsetenv("PGPASSFILE");
        IsolatedTest::TearDown();
    }

    // A copy pointed at the store by the printed lines, as the user pastes them.
    std::unique_ptr<PostgresDocumentStore> copyOf(ScriptRun &run)
    {
        qputenv("PGPASSFILE", run.exported(QStringLiteral("PGPASSFILE")).toUtf8());
        return std::make_unique<PostgresDocumentStore>(run.exported(QStringLiteral("WEXLOBAR_DOCUMENT_STORE")));
    }
};

TEST_F(SharedStoreScriptTest, TheServerStoppedByItsPrintedLineKeepsItsClusterAndStartsAgainByTheOther)
{
    ScriptRun run(ScriptRun::Started::inATerminal);
    ASSERT_TRUE(run.waitForLines()) << run.out().toStdString() << run.err().toStdString();
    const QString folder = run.folder();
    const quint16 port = run.port();
    ASSERT_TRUE(QFileInfo(folder).isDir()) << run.out().toStdString();
    ASSERT_NE(port, 0);
    const QString stopLine = run.lineWith(QStringLiteral("pg_ctl stop "));
    const QString startLine = run.lineWith(QStringLiteral("pg_ctl start "));
    ASSERT_FALSE(stopLine.isEmpty()) << run.out().toStdString();
    ASSERT_FALSE(startLine.isEmpty()) << run.out().toStdString();

    const DocumentPath path{QStringLiteral("feature_analytics"), QStringLiteral("copy_link")};
    {
        auto copy = copyOf(run);
        runTask(copy->setData(path, {{QStringLiteral("totalTaps"), FieldValue::integer(3)}}));
    }

    QString said;
    ASSERT_EQ(runInAShell(stopLine, &said), 0) << said.toStdString();
    ASSERT_TRUE(waitUntil([&] { return run.err().contains(QStringLiteral("or Ctrl-C to remove it")); }, 10s)) << run.err().toStdString();
    EXPECT_TRUE(run.err().contains(QStringLiteral("the server has stopped"))) << run.err().toStdString();
    EXPECT_TRUE(run.err().contains(folder + QStringLiteral(" stays"))) << run.err().toStdString();
    EXPECT_FALSE(answersOn(port));
    spinEventLoop(1500ms); // a turn of its watch or two: it stays, and so does the cluster
    EXPECT_TRUE(QFileInfo(folder + QStringLiteral("/data/PG_VERSION")).isFile());

    ASSERT_EQ(runInAShell(startLine, &said), 0) << said.toStdString();
    EXPECT_TRUE(waitUntil([&] { return run.err().contains(QStringLiteral("the server runs again on 127.0.0.1:%1").arg(port)); }, 10s))
        << run.err().toStdString();
    {
        auto copy = copyOf(run);
        const std::optional<DocumentSnapshot> again = taskValue(copy->getDocument(path));
        ASSERT_TRUE(again.has_value());
        EXPECT_EQ(again->data.value(QStringLiteral("totalTaps")), FieldValue::integer(3));
    }

    run.signal(SIGINT);
    ASSERT_TRUE(run.waitForEnd(30s)) << run.err().toStdString();
    EXPECT_FALSE(QFileInfo::exists(folder));
    EXPECT_FALSE(answersOn(port));
}

TEST_F(SharedStoreScriptTest, CtrlCOrSigtermStopsTheServerAndRemovesTheFolderInTheForegroundOrTheBackground)
{
    struct Case
    {
        const char *what;
        ScriptRun::Started started;
        int signal;
    };
    const Case cases[] = {
        {"Ctrl-C in a terminal", ScriptRun::Started::inATerminal, SIGINT},
        {"SIGTERM in a terminal", ScriptRun::Started::inATerminal, SIGTERM},
        {"SIGINT to a background job", ScriptRun::Started::inTheBackground, SIGINT},
        {"SIGTERM to a background job", ScriptRun::Started::inTheBackground, SIGTERM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ScriptRun run(c.started);
        ASSERT_TRUE(run.waitForLines()) << run.out().toStdString() << run.err().toStdString();
        const QString folder = run.folder();
        const quint16 port = run.port();
        ASSERT_TRUE(QFileInfo(folder).isDir());
        ASSERT_TRUE(answersOn(port));

        run.signal(c.signal);
        EXPECT_TRUE(run.waitForEnd(20s)) << "still running";
        EXPECT_TRUE(run.err().contains(QStringLiteral("stopped, %1 removed").arg(folder))) << run.err().toStdString();
        EXPECT_FALSE(QFileInfo::exists(folder));
        EXPECT_FALSE(answersOn(port));
    }
}

} // namespace
