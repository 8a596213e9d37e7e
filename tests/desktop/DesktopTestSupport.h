#pragma once

// What the desktop tests (scripts/desktop-runner.sh) share: xdotool input, whole-screen
// snapshots, and a fixture that runs the application's own start-up against the local
// stand-in for the status proxy.
#include "tests/support/TestEnvironment.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/HostedStartupServices.h"
#include "WexloBar/shell/ReviewPromptManager.h"

#include <QDir>
#include <QGuiApplication>
#include <QPoint>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>

#include <chrono>
#include <memory>

// Runs a program to its end (5 s at most) and returns what it printed.
inline QString runProgram(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline void xdotool(const QStringList &args)
{
    runProgram(QStringLiteral("xdotool"), args);
}

// A real click of the pointer at a point of the screen.
inline void clickAt(QPoint at, int button = 1)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QString::number(button)});
}

// Saves the whole screen as <test build folder>/desktop-snapshots/<name>.png.
inline QString saveScreenshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("WEXLOBAR_TEST_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/desktop-snapshots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (QScreen *screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(path);
    return path;
}

// The application started as on a user's machine, against the stand-in on a free port.
class StandinDesktopTest : public IsolatedTest
{
protected:
    // The stand-in's own options besides its port.
    virtual QStringList standinOptions() const { return {}; }

    void SetUp() override
    {
        using namespace std::chrono_literals;
        IsolatedTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display with a tray (scripts/desktop-runner.sh)";
        quint16 port = 0;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            port = probe.serverPort();
        }
        standin.setProgram(QStringLiteral(WEXLOBAR_STANDIN));
        standin.setArguments(QStringList{QStringLiteral("--port"), QString::number(port)} + standinOptions());
        standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standin.start();
        ASSERT_TRUE(standin.waitForStarted(5000));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        qputenv("WEXLOBAR_PROXY_BASE", base.toUtf8());
        qputenv("WEXLOBAR_API_BASE", base.toUtf8());
        // The stand-in takes any client key; the AI features need one.
        qputenv("WEXLOBAR_API_KEY", "local-stand-in");
        spinEventLoop(500ms); // the stand-in opens its port

        // A review already given: no review card comes up over the tabs.
        defaults->setDate(ReviewPromptManager::submittedAtKey, QDateTime::currentDateTime().addDays(-1));
        AppDelegate::Options options;
        options.services = &services;
        delegate = std::make_unique<AppDelegate>(options);
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override
    {
        using namespace std::chrono_literals;
        if (delegate) {
            StatusManager *m = delegate->monitor();
            waitUntil([m] { return !m->isRefreshing(); }, 5s);
        }
        delegate.reset();
        if (standin.state() != QProcess::NotRunning) {
            standin.terminate();
            standin.waitForFinished(3000);
        }
        qunsetenv("WEXLOBAR_PROXY_BASE");
        qunsetenv("WEXLOBAR_API_BASE");
        qunsetenv("WEXLOBAR_API_KEY");
        IsolatedTest::TearDown();
    }

    HostedStartupServices services;
    QProcess standin;
    std::unique_ptr<AppDelegate> delegate;
};
