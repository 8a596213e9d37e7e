#pragma once

// What the desktop tests share: the desktop's own programs (xdotool, dunstctl, sqlite3), real
// clicks through the display, screenshots, and the local stand-in for the hosted services.
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QGuiApplication>
#include <QHostAddress>
#include <QPixmap>
#include <QPoint>
#include <QProcess>
#include <QScreen>
#include <QString>
#include <QStringList>
#include <QTcpServer>

namespace DesktopTest {

// Runs a program to its end (5 s at the most) and gives what it printed.
inline QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(5000);
    return QString::fromUtf8(process.readAllStandardOutput());
}

inline void xdotool(const QStringList &args)
{
    run(QStringLiteral("xdotool"), args);
}

// A real click at a point of the screen.
inline void clickAt(QPoint at, int button = 1)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QString::number(button)});
}

// The whole screen as <build>/tests/desktop-snapshots/<name>.png.
inline QString snapshot(const QString &name)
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

// The local stand-in for the status feed and the maker API on a free port; while it runs,
// the application is pointed at it (WEXLOBAR_PROXY_BASE, WEXLOBAR_API_BASE).
class StandIn
{
public:
    ~StandIn() { stop(); }

    // Starts it with `arguments` beside its port and waits until it listens.
    [[nodiscard]] bool start(const QStringList &arguments = {})
    {
        const quint16 port = freePort();
        m_process.setProgram(QStringLiteral(WEXLOBAR_STANDIN));
        m_process.setArguments(QStringList{QStringLiteral("--port"), QString::number(port)} + arguments);
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        const QByteArray base = QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8();
        qputenv("WEXLOBAR_PROXY_BASE", base);
        qputenv("WEXLOBAR_API_BASE", base);
        spinEventLoop(std::chrono::milliseconds(500)); // it opens its port
        return true;
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(3000);
        }
        qunsetenv("WEXLOBAR_PROXY_BASE");
        qunsetenv("WEXLOBAR_API_BASE");
    }

private:
    QProcess m_process;
};

} // namespace DesktopTest
