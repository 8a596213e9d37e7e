#pragma once

// What the desktop tests (scripts/desktop-runner.sh) share: the desktop's own programs
// (xdotool, xclip, dunstctl, sqlite3), real clicks through the display, whole-screen snapshots, the
// local stand-in for the hosted services, and a fixture that runs the application's own
// start-up against it.
#include "tests/support/ShownItems.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/UserDefaults.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/HostedStartupServices.h"
#include "WexloBar/shell/PopoverWindow.h"
#include "WexloBar/shell/ReviewPromptManager.h"

#include <QColor>
#include <QDBusInterface>
#include <QDir>
#include <QGuiApplication>
#include <QHostAddress>
#include <QImage>
#include <QPoint>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QRect>
#include <QScreen>
#include <QTcpServer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <optional>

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

// The display's clipboard as another program reads it (xclip), or none when it could not be
// read. The owner may be this very process, so the event loop runs while xclip waits for it.
inline std::optional<QString> clipboardText()
{
    using namespace std::chrono_literals;
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-target"),
                                          QStringLiteral("UTF8_STRING"), QStringLiteral("-out")});
    if (!xclip.waitForStarted(5000))
        return std::nullopt;
    if (!waitUntil([&] { return xclip.state() == QProcess::NotRunning; }, 5s)) {
        xclip.kill();
        xclip.waitForFinished(1000);
        return std::nullopt;
    }
    if (xclip.exitStatus() != QProcess::NormalExit || xclip.exitCode() != 0)
        return std::nullopt;
    return QString::fromUtf8(xclip.readAllStandardOutput());
}

// A real click of the pointer at a point of the screen.
inline void clickAt(QPoint at, int button = 1)
{
    xdotool({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"),
             QString::number(button)});
}

// The middle of an item, on the screen.
inline QPoint centreOnScreen(QQuickItem *item)
{
    return item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint();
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

// The tray protocol the desktop runner started (WEXLOBAR_TRAY_PROTOCOL).
inline QString trayProtocol()
{
    return qEnvironmentVariable("WEXLOBAR_TRAY_PROTOCOL", QStringLiteral("xembed"));
}

// The StatusNotifierItems the watcher knows, as "<bus name>/<object path>".
inline QStringList sniItems()
{
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"));
    return watcher.property("RegisteredStatusNotifierItems").toStringList();
}

inline bool sniRegistered()
{
    return !sniItems().isEmpty();
}

// Where an X window (by its id, as xdotool prints it) lies on the screen.
inline QRect windowGeometry(const QString &id)
{
    const QString shell = runProgram(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id.trimmed()});
    QHash<QString, int> values;
    for (const QString &line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                 values.value(QStringLiteral("HEIGHT")));
}

// Whether the X server shows a window (by its id) now: mapped, its ancestors too.
inline bool windowViewable(const QString &id)
{
    return runProgram(QStringLiteral("xwininfo"), {QStringLiteral("-id"), id.trimmed()}).contains(QStringLiteral("Map State: IsViewable"));
}

// The host window of the StatusNotifierItem tray. It packs its icons from its far end, each new
// one on the near side of those before it.
inline std::optional<QRect> sniHostGeometry()
{
    const QString ids = runProgram(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("gtk-sni-tray")});
    // The widest of the windows with that name is the bar itself.
    std::optional<QRect> widest;
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QRect rect = windowGeometry(id);
        if (!widest || rect.width() > widest->width())
            widest = rect;
    }
    return widest;
}

// The middles of the icons the StatusNotifierItem tray draws on its bar, in screen x, from left
// to right: runs of columns, side by side from the bar's far end, whose pixels differ from the
// bar's own colour, which its far left end shows. The screen tells where an icon is, as the
// watcher cannot: the host draws an item a while after the watcher lists it, and on a slow
// machine it has been seen to leave an icon behind after its item went away.
inline QList<int> trayIconMiddles(const QRect &bar)
{
    QList<int> middles;
    QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen)
        return middles;
    const QImage image = screen->grabWindow(0, bar.x(), bar.y(), bar.width(), bar.height()).toImage();
    const QColor plain = image.pixelColor(1, image.height() / 2);
    const auto inked = [&](int x) {
        for (int y = 2; y < image.height() - 2; ++y) {
            const QColor pixel = image.pixelColor(x, y);
            if (std::abs(pixel.red() - plain.red()) + std::abs(pixel.green() - plain.green()) + std::abs(pixel.blue() - plain.blue()) > 24)
                return true;
        }
        return false;
    };
    int runStart = -1;
    for (int x = 0; x <= image.width(); ++x) {
        const bool ink = x < image.width() && inked(x);
        if (ink && runStart < 0)
            runStart = x;
        if (!ink && runStart >= 0) {
            // Icons drawn edge to edge make one run: it is split into icon-sized parts.
            const int width = x - runStart;
            const int parts = std::max(1, int(std::lround(double(width) / bar.height())));
            for (int part = 0; part < parts; ++part)
                middles.append(bar.x() + runStart + width * (2 * part + 1) / (2 * parts));
            runStart = -1;
        }
    }
    // Icons lie side by side from the far end; ink farther off is not the tray's.
    QList<int> icons;
    int edge = bar.right();
    for (auto middle = middles.crbegin(); middle != middles.crend() && edge - *middle <= bar.height(); ++middle) {
        icons.prepend(*middle);
        edge = *middle - bar.height() / 2;
    }
    return icons;
}

// Whether two of those middles are one icon's: the host lays icons a bar's height apart.
inline bool sameTraySlot(int middle, int other, const QRect &bar)
{
    return std::abs(middle - other) < bar.height() / 2;
}

// A port on 127.0.0.1 that nothing listens on now.
inline quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// The local stand-in for the status feed and the maker API on a free port; while it runs,
// the application is pointed at it (WEXLOBAR_PROXY_BASE, WEXLOBAR_API_BASE) with a client key
// it takes (the AI features need one).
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
        m_output.clear();
        m_process.start();
        if (!m_process.waitForStarted(5000))
            return false;
        const QByteArray base = QStringLiteral("http://127.0.0.1:%1").arg(port).toUtf8();
        qputenv("WEXLOBAR_PROXY_BASE", base);
        qputenv("WEXLOBAR_API_BASE", base);
        qputenv("WEXLOBAR_API_KEY", "local-stand-in");
        spinEventLoop(std::chrono::milliseconds(500)); // it opens its port
        return true;
    }

    // What it has printed so far, a line each: "[standin] POST /api/weekly-digest 200" for a
    // request (the status feed's lines are its own).
    QStringList outputLines()
    {
        m_output += QString::fromUtf8(m_process.readAllStandardOutput());
        return m_output.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void stop()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.terminate();
            m_process.waitForFinished(3000);
        }
        qunsetenv("WEXLOBAR_PROXY_BASE");
        qunsetenv("WEXLOBAR_API_BASE");
        qunsetenv("WEXLOBAR_API_KEY");
    }

private:
    QProcess m_process;
    QString m_output;
};

// A review already given, so that no review card comes up over the tabs of a fresh profile.
inline void skipReviewPrompt(UserDefaults &defaults)
{
    defaults.setDate(ReviewPromptManager::submittedAtKey, QDateTime::currentDateTime().addDays(-1));
}

// The running application's popover, looked at and clicked through the display.
class DesktopTest : public IsolatedTest
{
protected:
    // A shown item of the popover window by its objectName, its overlay (where sheets and
    // menus are) included.
    QQuickItem *find(const QString &name) const
    {
        QQuickView *view = delegate->popover() ? delegate->popover()->window() : nullptr;
        return view ? findShownItem(view->contentItem(), name) : nullptr;
    }
    QQuickItem *waitFor(const QString &name, std::chrono::milliseconds timeout = std::chrono::seconds(5))
    {
        QQuickItem *item = nullptr;
        waitUntil([&] { return (item = find(name)) != nullptr; }, timeout);
        return item;
    }
    // A real click, through the display, at the middle of the item.
    void click(QQuickItem *item)
    {
        ASSERT_NE(item, nullptr);
        // An item that has just shown may not be laid out yet: click where it stays.
        QPoint at = centreOnScreen(item);
        for (int look = 0; look < 20; ++look) {
            spinEventLoop(std::chrono::milliseconds(50));
            const QPoint now = centreOnScreen(item);
            if (now == at)
                break;
            at = now;
        }
        clickAt(at);
        spinEventLoop(std::chrono::milliseconds(300));
    }
    // The text of a shown item ("" when none shows).
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QString();
    }
    // The first refresh's outage notifications can lie over the popover.
    void closeNotifications()
    {
        runProgram(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
        spinEventLoop(std::chrono::milliseconds(200));
    }
    // A list of texts as the settings file holds it now.
    QStringList storedList(const QString &key) const { return reopenDefaults()->stringListValue(key).value_or(QStringList()); }

    std::unique_ptr<AppDelegate> delegate;
};

// The application started as on a user's machine, against the stand-in.
class StandinDesktopTest : public DesktopTest
{
protected:
    // The stand-in's own options besides its port.
    virtual QStringList standinOptions() const { return {}; }

    void SetUp() override
    {
        DesktopTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display with a tray (scripts/desktop-runner.sh)";
        ASSERT_TRUE(standin.start(standinOptions()));
        skipReviewPrompt(*defaults);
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
        standin.stop();
        DesktopTest::TearDown();
    }

    HostedStartupServices services;
    StandIn standin;
};
