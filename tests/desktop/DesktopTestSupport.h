#pragma once

#include "tests/support/TestEnvironment.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/HostedStartupServices.h"

#include <QDir>
#include <QGuiApplication>
#include <QProcess>
#include <QScreen>
#include <QTcpServer>

#include <memory>

// Saves the whole screen as <test build folder>/desktop-snapshots/<name>.png.
inline QString desktopSnapshot(const QString &name)
{
    const QString folder = qEnvironmentVariable("WEXLOBAR_TEST_BINARY_DIR", QDir::tempPath()) + QStringLiteral("/desktop-snapshots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    if (QScreen *screen = QGuiApplication::primaryScreen())
        screen->grabWindow(0).save(path);
    return path;
}

inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The application's own start-up against the local stand-in for the status proxy and the
// maker API (a change every second, the schedule with outages), with a client key the
// stand-in takes, on the display of scripts/desktop-runner.sh.
class StandinDesktopTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        using namespace std::chrono_literals;
        IsolatedTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display with a tray (scripts/desktop-runner.sh)";
        const quint16 port = freePort();
        standin.setProgram(QStringLiteral(WEXLOBAR_STANDIN));
        standin.setArguments({QStringLiteral("--port"), QString::number(port), QStringLiteral("--step"), QStringLiteral("1"),
                              QStringLiteral("--variant"), QStringLiteral("7")});
        standin.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        standin.start();
        ASSERT_TRUE(standin.waitForStarted(5000));
        const QString base = QStringLiteral("http://127.0.0.1:%1").arg(port);
        qputenv("WEXLOBAR_PROXY_BASE", base.toUtf8());
        qputenv("WEXLOBAR_API_BASE", base.toUtf8());
        qputenv("WEXLOBAR_API_KEY", "local-stand-in");
        spinEventLoop(500ms); // the stand-in opens its port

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
