// The shell on a real desktop (scripts/desktop-runner.sh): a tray host, a display, xdotool
// clicks. Run by ctest through the runner, once per tray protocol.
#include "tests/desktop/DesktopTestSupport.h"
#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/FeatureTipManager.h"
#include "WexloBar/shell/PopoverNavigation.h"
#include "WexloBar/shell/PopoverWindow.h"
#include "WexloBar/shell/ReviewPromptManager.h"

#include <QAction>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QProcess>
#include <QQuickItem>
#include <QQuickView>
#include <QRegularExpression>
#include <QScreen>
#include <QWindow>

#include <algorithm>
#include <functional>

#include <QCoroTimer>

using namespace std::chrono_literals;

namespace {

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

QString snapshot(const QString &name)
{
    return saveScreenshot(trayProtocol() + QLatin1Char('-') + name);
}

QString cardTitle(AlertPopover *popover)
{
    if (!popover || !popover->window() || !popover->window()->rootObject())
        return {};
    QQuickItem *title = popover->window()->rootObject()->findChild<QQuickItem *>(QStringLiteral("title"));
    return title ? title->property("text").toString() : QString();
}

// The application's shown top-level windows, top-most first, as the X server stacks the
// root window's children (xwininfo lists them in that order).
QList<QWindow *> shownWindowsTopMostFirst()
{
    QHash<WId, QWindow *> shown;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->handle())
            shown.insert(window->winId(), window);
    }
    static const QRegularExpression child(QStringLiteral("^\\s+(0x[0-9a-f]+) "));
    QList<QWindow *> order;
    const QString tree = runProgram(QStringLiteral("xwininfo"), {QStringLiteral("-root"), QStringLiteral("-children")});
    for (const QString &line : tree.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch match = child.match(line);
        if (!match.hasMatch())
            continue;
        if (QWindow *window = shown.value(WId(match.captured(1).toULongLong(nullptr, 16))))
            order.append(window);
    }
    return order;
}

QString titles(const QList<QWindow *> &windows)
{
    QStringList names;
    for (QWindow *window : windows)
        names << window->title();
    return names.join(QStringLiteral(", "));
}

// Where the tray menu shows, once the X server shows it under the icon. On XEmbed the
// application draws it in a window of its own; a StatusNotifierItem host draws the exported
// copy in a window of the host's.
std::optional<QRect> menuOnScreen(const QMenu *menu, QPoint icon)
{
    QStringList ids;
    if (trayProtocol() == QLatin1String("sni")) {
        ids = runProgram(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--name"), QStringLiteral("gtk-sni-tray")})
                  .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    } else if (const QWindow *window = menu->windowHandle(); window && windowViewable(QString::number(window->winId()))) {
        ids << QString::number(window->winId());
    }
    for (const QString &id : ids) {
        // Tall enough for its four entries (the host's bar is not), across the icon's column,
        // its top at the bar.
        const QRect rect = windowGeometry(id);
        if (rect.height() >= 60 && rect.left() <= icon.x() && rect.right() >= icon.x() && std::abs(rect.top() - icon.y()) <= 30)
            return rect;
    }
    return std::nullopt;
}

// Where the card overlaps the popover, the pixels at which the two windows' own frames differ
// and how many of them the screen shows as the card's.
struct OverlapPixels
{
    int telling = 0;
    int asCard = 0;
};

OverlapPixels cardPixelsOnScreen(QQuickWindow *card, QQuickWindow *popover)
{
    OverlapPixels pixels;
    const QRect overlap = card->geometry() & popover->geometry();
    if (overlap.isEmpty())
        return pixels;
    const QImage cardFrame = card->grabWindow();
    const QImage popoverFrame = popover->grabWindow();
    const QImage screen = QGuiApplication::primaryScreen()
                              ->grabWindow(0, overlap.x(), overlap.y(), overlap.width(), overlap.height())
                              .toImage();
    const auto near = [](QColor a, QColor b) {
        return std::abs(a.red() - b.red()) <= 8 && std::abs(a.green() - b.green()) <= 8 && std::abs(a.blue() - b.blue()) <= 8;
    };
    const QRegion shape = card->mask();
    for (int y = overlap.top(); y <= overlap.bottom(); ++y) {
        for (int x = overlap.left(); x <= overlap.right(); ++x) {
            const QPoint inCard = QPoint(x, y) - card->position();
            if (!shape.isEmpty() && !shape.contains(inCard))
                continue; // the rounded corners show what lies beneath
            const QColor own = cardFrame.pixelColor(inCard);
            if (near(own, popoverFrame.pixelColor(QPoint(x, y) - popover->position())))
                continue;
            ++pixels.telling;
            if (near(own, screen.pixelColor(QPoint(x, y) - overlap.topLeft())))
                ++pixels.asCard;
        }
    }
    return pixels;
}

class TrayDesktopTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display with a tray (scripts/desktop-runner.sh)";
        prepareProfile();
        // The icons on the bar before this test's own comes.
        QList<int> iconsBefore;
        if (trayProtocol() == QLatin1String("sni")) {
            const std::optional<QRect> host = sniHostGeometry();
            ASSERT_TRUE(host);
            iconsBefore = trayIconMiddles(*host);
        }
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
            // The icon is the one the bar did not show before.
            const auto newIcon = [&]() -> std::optional<int> {
                for (int middle : trayIconMiddles(*host)) {
                    if (std::none_of(iconsBefore.cbegin(), iconsBefore.cend(), [&](int old) { return sameTraySlot(old, middle, *host); }))
                        return middle;
                }
                return std::nullopt;
            };
            std::optional<int> middle;
            ASSERT_TRUE(waitUntil([&] { return (middle = newIcon()).has_value(); }, 10s)) << "the tray never drew the icon";
            iconPoint = QPoint(*middle, host->center().y());
        } else {
            iconPoint = delegate->statusItem()->geometry().center();
        }
    }
    void TearDown() override
    {
        delegate.reset();
        // The next test's icon is told from the icons the bar shows before it comes: this one is
        // given the time to go.
        if (trayProtocol() == QLatin1String("sni")) {
            waitUntil([] { return !sniRegistered(); }, 10s);
            if (const std::optional<QRect> host = sniHostGeometry()) {
                waitUntil([&] {
                    const QList<int> middles = trayIconMiddles(*host);
                    return std::none_of(middles.cbegin(), middles.cend(), [&](int middle) { return sameTraySlot(middle, iconPoint.x(), *host); });
                }, 10s);
            }
        }
        IsolatedTest::TearDown();
    }

    // The settings the application starts with. A review already given: no review card comes
    // up over the popover.
    virtual void prepareProfile()
    {
        defaults->setDate(ReviewPromptManager::submittedAtKey, QDateTime::currentDateTime().addDays(-1));
    }

    // An item of the popover's views by its name, once the popover was built.
    QQuickItem *popoverItem(const QString &objectName) const
    {
        QQuickView *window = delegate->popover()->window();
        return window && window->rootObject() ? window->rootObject()->findChild<QQuickItem *>(objectName) : nullptr;
    }
    // A click in the middle of a visible item of the popover.
    void clickOnItem(QQuickItem *item)
    {
        ASSERT_TRUE(item && item->isVisible());
        clickAt(item->mapToGlobal(QPointF(item->width() / 2, item->height() / 2)).toPoint(), 1);
        spinEventLoop(300ms);
    }
    bool cardShown(const QString &slot) const
    {
        QQuickItem *loader = popoverItem(slot);
        return loader && loader->property("item").value<QQuickItem *>() != nullptr;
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

TEST_F(TrayDesktopTest, TheFirstRightClickBringsTheMenuUpWhetherThePopoverIsOpenOrNot)
{
    struct Case
    {
        const char *what;
        bool popoverOpen;
    };
    const Case cases[] = {
        {"the popover closed", false},
        // The popover's closing as it loses the focus to the menu must not take the menu down.
        {"the popover open", true},
    };
    QMenu *menu = delegate->statusMenu();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.popoverOpen) {
            clickAt(iconPoint, 1);
            ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown() && delegate->popover()->window()->isActive(); }, 5s));
            spinEventLoop(700ms); // not a double click
        }
        clickAt(iconPoint, 3);
        EXPECT_TRUE(waitUntil([&] { return menuOnScreen(menu, iconPoint).has_value(); }, 5s)) << "no menu after one right click";
        spinEventLoop(1s);
        EXPECT_TRUE(menuOnScreen(menu, iconPoint)) << "the menu went down by itself";
        snapshot(QStringLiteral("menu-%1").arg(c.popoverOpen ? QStringLiteral("after-popover") : QStringLiteral("alone")));
        // A click outside the popover closes it, as anywhere else; the right click runs no toggle.
        EXPECT_FALSE(delegate->popover()->isShown());

        xdotool({QStringLiteral("key"), QStringLiteral("Escape")});
        menu->hide();
        ASSERT_TRUE(waitUntil([&] { return !menuOnScreen(menu, iconPoint); }, 5s)) << "the menu stayed up";
        spinEventLoop(700ms);
        EXPECT_FALSE(delegate->popover()->isShown());
    }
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

TEST_F(TrayDesktopTest, AnAlertCardShowsAboveTheOpenPopoverWithoutTakingItsFocus)
{
    const auto openPopover = [&] {
        clickAt(iconPoint, 1);
        ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    };
    const auto closePopover = [&] {
        spinEventLoop(700ms); // not a double click
        clickAt(iconPoint, 1);
        ASSERT_TRUE(waitUntil([&] { return !delegate->popover()->isShown(); }, 5s));
        spinEventLoop(700ms);
    };
    struct Case
    {
        const char *what;
        const char *serviceName;
        std::function<void()> before; // with the popover open afterwards
    };
    const Case cases[] = {
        {"the run's first alert", "GitHub", [&] { openPopover(); }},
        {"an alert that takes the card again after the popover was opened over it", "Vercel",
         [&] {
             closePopover();
             openPopover(); // the click closes the card
             ASSERT_TRUE(delegate->alertPopover() && !delegate->alertPopover()->isShown());
         }},
        {"an alert while the card is up under the popover raised since", "Stripe",
         [&] {
             ASSERT_TRUE(delegate->alertPopover() && delegate->alertPopover()->isShown());
             delegate->popover()->raise();
         }},
    };
    int step = 0;
    QQuickWindow *theCard = nullptr;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.before();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(waitUntil([&] { return delegate->popover()->window()->isActive(); }, 5s));
        spinEventLoop(500ms);
        NotificationCenter::shared().post(NotificationCenter::alertName, {{QStringLiteral("serviceName"), QString::fromUtf8(c.serviceName)}});
        AlertPopover *card = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (card = delegate->alertPopover()) && card->isShown(); }, 3s));
        QQuickWindow *cardWindow = card->window();
        QQuickWindow *popoverWindow = delegate->popover()->window();
        if (!theCard)
            theCard = cardWindow;
        EXPECT_EQ(cardWindow, theCard) << "one window serves every alert";

        // On the X server: above the popover and every other window of the application.
        EXPECT_TRUE(waitUntil([&] { return shownWindowsTopMostFirst().value(0) == cardWindow; }, 3s))
            << "stacked top-most first: " << qPrintable(titles(shownWindowsTopMostFirst()));
        EXPECT_TRUE(shownWindowsTopMostFirst().contains(popoverWindow));

        // On the screen: where the two overlap, the card's face and text are what shows.
        spinEventLoop(300ms);
        ASSERT_TRUE(cardWindow->geometry().intersects(popoverWindow->geometry()));
        OverlapPixels pixels;
        EXPECT_TRUE(waitUntil(
            [&] {
                pixels = cardPixelsOnScreen(cardWindow, popoverWindow);
                return pixels.telling > 0 && pixels.asCard >= pixels.telling * 95 / 100;
            },
            3s))
            << pixels.asCard << " of " << pixels.telling << " telling pixels show the card";
        EXPECT_GE(pixels.telling, 200);
        EXPECT_EQ(cardTitle(card), QString::fromUtf8(c.serviceName) + QStringLiteral(" is DOWN"));
        snapshot(QStringLiteral("alert-over-popover-%1").arg(++step));

        // The popover keeps the focus, so it stays open.
        spinEventLoop(300ms);
        EXPECT_TRUE(delegate->popover()->isShown());
        EXPECT_TRUE(popoverWindow->isActive());
    }
}

// A fresh profile, first launched two days ago: the review card, then the first feature tip.
class TrayFirstOpeningsTest : public TrayDesktopTest
{
protected:
    void prepareProfile() override
    {
        defaults->setDate(AppDelegate::firstLaunchDateKey, QDateTime::currentDateTime().addDays(-2));
    }
};

TEST_F(TrayFirstOpeningsTest, TheReviewCardComesFirstThenTheTipThenNeitherAgain)
{
    FeatureTipManager *tips = FeatureTipManager::of(delegate->monitor());
    ASSERT_TRUE(tips);
    ASSERT_TRUE(waitUntil([&] { return tips->allTips().size() == 7; }, 10s)) << "the tips were never fetched";

    clickAt(iconPoint, 1);
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    QQuickItem *heading = nullptr;
    ASSERT_TRUE(waitUntil(
        [&] {
            heading = popoverItem(QStringLiteral("reviewHeading"));
            return heading && heading->isVisible();
        },
        5s))
        << "no review card";
    EXPECT_EQ(heading->property("text").toString(), QStringLiteral("Enjoying WexloBar?"));
    spinEventLoop(500ms);
    snapshot(QStringLiteral("review-card"));

    clickOnItem(popoverItem(QStringLiteral("notNowButton")));
    ASSERT_TRUE(waitUntil([&] { return !cardShown(QStringLiteral("reviewSlot")); }, 3s));
    ASSERT_TRUE(cardShown(QStringLiteral("tipSlot")));
    EXPECT_EQ(popoverItem(QStringLiteral("tipTitle"))->property("text").toString(), QStringLiteral("Personalize your AI advice"));
    QQuickItem *learnMore = popoverItem(QStringLiteral("tipActionButton"));
    ASSERT_TRUE(learnMore);
    EXPECT_EQ(learnMore->property("text").toString(), QStringLiteral("Learn more →"));
    snapshot(QStringLiteral("feature-tip"));

    clickOnItem(learnMore);
    QQuickItem *frame = popoverItem(QStringLiteral("popoverFrame"))->property("item").value<QQuickItem *>();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(waitUntil([&] { return frame->property("selectedTab").toInt() == PopoverNavigation::MyStack; }, 3s));
    EXPECT_EQ(reopenDefaults()->stringListValue(FeatureTipManager::dismissedIdsKey), QStringList{QStringLiteral("my_stack")});
    snapshot(QStringLiteral("my-stack"));

    // Opened again, on the Monitor tab: no card and no tip.
    clickAt(iconPoint, 1);
    ASSERT_TRUE(waitUntil([&] { return !delegate->popover()->isShown(); }, 5s));
    spinEventLoop(700ms);
    clickAt(iconPoint, 1);
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    clickOnItem(popoverItem(QStringLiteral("sidebarButton_monitor")));
    spinEventLoop(1500ms);
    EXPECT_EQ(frame->property("selectedTab").toInt(), PopoverNavigation::Monitor);
    EXPECT_FALSE(cardShown(QStringLiteral("reviewSlot")));
    EXPECT_FALSE(cardShown(QStringLiteral("tipSlot")));
    EXPECT_FALSE(tips->currentTip());
    snapshot(QStringLiteral("reopened"));
}

} // namespace
