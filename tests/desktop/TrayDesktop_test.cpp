// The shell on a real desktop (scripts/desktop-runner.sh): a tray host, a display, xdotool
// clicks. Run by ctest through the runner, once per tray protocol.
#include "tests/desktop/DesktopTestSupport.h"
#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/PopoverWindow.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QGuiApplication>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QWindow>

#include <QCoroTimer>

using namespace std::chrono_literals;

namespace {

using DesktopTest::clickAt;
using DesktopTest::run;
using DesktopTest::xdotool;

class QuietServices final : public StartupServices
{
public:
    void configureHostedServices() override {}
    void disableDocumentStorePersistence() override {}
    QCoro::Task<SignInResult> ensureSignedIn() override { co_return SignInResult{QStringLiteral("desktop-user"), {}}; }
    QCoro::Task<QDateTime> resolveInstallDate() override { co_return QDateTime::currentDateTimeUtc(); }
    void setupNotifications() override {}
    void requestNotificationPermission() override {}
    void deliverWeeklyDigest() override {}
};

QString trayProtocol()
{
    return qEnvironmentVariable("WEXLOBAR_TRAY_PROTOCOL", QStringLiteral("xembed"));
}

bool sniRegistered()
{
    QDBusInterface watcher(QStringLiteral("org.kde.StatusNotifierWatcher"), QStringLiteral("/StatusNotifierWatcher"),
                           QStringLiteral("org.kde.StatusNotifierWatcher"));
    return !watcher.property("RegisteredStatusNotifierItems").toStringList().isEmpty();
}

// The host window of the StatusNotifierItem tray; our one icon sits at its far end.
std::optional<QRect> sniHostGeometry()
{
    const QString ids = run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--name"), QStringLiteral("gtk-sni-tray")});
    // The widest of the windows with that name is the bar itself.
    std::optional<QRect> widest;
    for (const QString &id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        const QString shell = run(QStringLiteral("xdotool"), {QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), id.trimmed()});
        QHash<QString, int> values;
        for (const QString &line : shell.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            values.insert(line.section(QLatin1Char('='), 0, 0), line.section(QLatin1Char('='), 1).toInt());
        const QRect rect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")), values.value(QStringLiteral("WIDTH")),
                         values.value(QStringLiteral("HEIGHT")));
        if (!widest || rect.width() > widest->width())
            widest = rect;
    }
    return widest;
}

QString snapshot(const QString &name)
{
    return DesktopTest::snapshot(trayProtocol() + QLatin1Char('-') + name);
}

QString cardTitle(AlertPopover *popover)
{
    if (!popover || !popover->window() || !popover->window()->rootObject())
        return {};
    QQuickItem *title = popover->window()->rootObject()->findChild<QQuickItem *>(QStringLiteral("title"));
    return title ? title->property("text").toString() : QString();
}

class TrayDesktopTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display with a tray (scripts/desktop-runner.sh)";
        AppDelegate::Options options;
        options.services = &services;
        options.makeMonitor = [](QObject *parent) { return new StatusManager(StatusManager::StartMode::noTasks, parent); };
        delegate = std::make_unique<AppDelegate>(options);
        delegate->applicationDidFinishLaunching();

        // The icon is shown once the tray host has taken it.
        const bool shown = trayProtocol() == QLatin1String("sni")
                               ? waitUntil(sniRegistered, 10s)
                               : waitUntil([&] { return !delegate->statusItem()->geometry().isEmpty(); }, 10s);
        ASSERT_TRUE(shown) << "the tray never showed the icon";
        spinEventLoop(500ms);
        if (trayProtocol() == QLatin1String("sni")) {
            const std::optional<QRect> host = sniHostGeometry();
            ASSERT_TRUE(host);
            iconPoint = QPoint(host->right() - host->height() / 2, host->center().y());
        } else {
            iconPoint = delegate->statusItem()->geometry().center();
        }
    }
    void TearDown() override
    {
        delegate.reset();
        IsolatedTest::TearDown();
    }

    QuietServices services;
    std::unique_ptr<AppDelegate> delegate;
    QPoint iconPoint;
};

TEST_F(TrayDesktopTest, LeftClickTogglesThePopoverUnderTheIcon)
{
    snapshot(QStringLiteral("icon"));
    clickAt(iconPoint, 1);
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s)) << iconPoint.x() << "," << iconPoint.y();
    spinEventLoop(300ms);
    QQuickView *window = delegate->popover()->window();
    EXPECT_EQ(window->size(), QSize(380, 500));
    EXPECT_GE(window->position().y(), iconPoint.y()) << "the popover hangs below the icon";
    EXPECT_LE(std::abs(window->geometry().center().x() - iconPoint.x()), 190 + 1);
    EXPECT_TRUE(QGuiApplication::primaryScreen()->availableGeometry().contains(window->geometry()));
    snapshot(QStringLiteral("popover"));

    spinEventLoop(700ms); // not a double click
    clickAt(iconPoint, 1);
    EXPECT_TRUE(waitUntil([&] { return !delegate->popover()->isShown(); }, 5s));
    spinEventLoop(500ms);
    EXPECT_FALSE(delegate->popover()->isShown()) << "the closing click reopened it";
}

TEST_F(TrayDesktopTest, FocusMovingToAnotherWindowClosesThePopover)
{
    // A plain window elsewhere on the screen, which takes the focus the way a window manager
    // hands it over when the user clicks another program.
    QWindow elsewhere;
    elsewhere.setGeometry(40, 500, 200, 120);
    elsewhere.show();
    ASSERT_TRUE(waitUntil([&] { return elsewhere.isExposed(); }, 5s));

    clickAt(iconPoint, 1);
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->window()->isActive(); }, 5s)) << "the popover never got the focus";

    const QPoint away = elsewhere.geometry().center();
    xdotool({QStringLiteral("mousemove"), QString::number(away.x()), QString::number(away.y())});
    xdotool({QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(elsewhere.winId())});
    EXPECT_TRUE(waitUntil([&] { return !delegate->popover()->isShown(); }, 5s)) << "losing the focus did not close it";

    // A click on the icon opens it again. Where the tray tells the icon's place (XEmbed), even
    // at once: the pointer was elsewhere when the focus went, so this click did not close it.
    if (trayProtocol() != QLatin1String("xembed"))
        spinEventLoop(std::chrono::milliseconds(PopoverWindow::closingClickWindowMs + 400));
    clickAt(iconPoint, 1);
    EXPECT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
}

TEST_F(TrayDesktopTest, RightClickShowsTheMenuAndNoPopover)
{
    int openings = 0;
    QObject::connect(delegate->statusMenu(), &QMenu::aboutToShow, [&] { ++openings; });
    clickAt(iconPoint, 3);
    ASSERT_TRUE(waitUntil([&] { return openings > 0; }, 5s));
    spinEventLoop(500ms);
    snapshot(QStringLiteral("menu"));
    QStringList titles;
    for (QAction *action : delegate->statusMenu()->actions())
        titles << (action->isSeparator() ? QStringLiteral("---") : action->text());
    EXPECT_EQ(titles, QStringList({QStringLiteral("WexloBar ") + QCoreApplication::applicationVersion(), "---",
                                   "Check for Updates…", "---", "Restart", "Quit WexloBar"}));
    EXPECT_FALSE(delegate->popover()->isShown());
    xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
    delegate->statusMenu()->hide();
    spinEventLoop(300ms);
    EXPECT_FALSE(delegate->popover()->isShown());
}

TEST_F(TrayDesktopTest, AlertCardsReplaceEachOtherAndLastFiveSecondsEach)
{
    QElapsedTimer clock;
    clock.start();
    NotificationCenter::shared().post(NotificationCenter::alertName, {{QStringLiteral("serviceName"), QStringLiteral("GitHub")}});
    spinEventLoop(800ms);
    ASSERT_TRUE(delegate->alertPopover() && delegate->alertPopover()->isShown());
    EXPECT_EQ(cardTitle(delegate->alertPopover()), QStringLiteral("GitHub is DOWN"));
    EXPECT_EQ(delegate->alertPopover()->window()->size(), QSize(280, 68));
    snapshot(QStringLiteral("alert"));

    waitUntil([&] { return clock.elapsed() >= 2000; }, 3s);
    NotificationCenter::shared().post(NotificationCenter::alertName, {{QStringLiteral("serviceName"), QStringLiteral("Vercel")}});
    waitUntil([&] { return clock.elapsed() >= 5600; }, 5s);
    // Past the first card's 5 s: the second one is still up.
    ASSERT_TRUE(delegate->alertPopover() && delegate->alertPopover()->isShown());
    EXPECT_EQ(cardTitle(delegate->alertPopover()), QStringLiteral("Vercel is DOWN"));
    EXPECT_TRUE(waitUntil([&] { return delegate->alertPopover() == nullptr; }, 3s));
    EXPECT_GE(clock.elapsed(), 6900);
    EXPECT_LE(clock.elapsed(), 7800);
}

} // namespace
