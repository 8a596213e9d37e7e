// What each opening of the popover by a click checks: the review prompt, the notification
// permission and the feature tip, as the running shell does them.
#include "tests/support/NotificationTestServer.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/DesktopNotificationCenter.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/FeatureTipManager.h"
#include "WexloBar/shell/PopoverNavigation.h"
#include "WexloBar/shell/PopoverWindow.h"
#include "WexloBar/shell/ReviewPromptManager.h"

#include <QCoroTimer>
#include <QQuickItem>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Signs in when the test lets it; the installation is recorded as now.
class GatedStartupServices final : public StartupServices
{
public:
    // ensureSignedIn reads this on each poll. A test sets it false before launch to hold back the
    // sign-in, and with it the fetch of tips, until it sets it true again.
    bool signInReleased = true;

    void configureHostedServices() override {}
    void disableDocumentStorePersistence() override {}
    // Polls the flag every 5 ms rather than waiting on a signal, so a release takes effect within
    // one poll. Once through, it always answers with the user id user-1.
    QCoro::Task<SignInResult> ensureSignedIn() override
    {
        while (!signInReleased)
            co_await QCoro::sleepFor(5ms);
        co_return SignInResult{QStringLiteral("user-1"), {}};
    }
    QCoro::Task<QDateTime> resolveInstallDate() override { co_return QDateTime::currentDateTimeUtc(); }
    void setupNotifications() override {}
    void requestNotificationPermission() override {}
    void deliverWeeklyDigest() override {}
};

class PopoverOpeningsTest : public IsolatedTest
{
protected:
    // The test clock is installed before anything reads the time. The notification center, made
    // current for the whole process, talks over its own connection to a private session bus, which
    // is asserted to be running first.
    void SetUp() override
    {
        IsolatedTest::SetUp();
        clock = &useTestClock();
        bus = std::make_unique<PrivateSessionBus>();
        ASSERT_TRUE(bus->isRunning());
        center = std::make_unique<DesktopNotificationCenter>(bus->connect(QStringLiteral("app")));
        DesktopNotificationCenter::setCurrent(center.get());
        PopoverNavigation::setUsageCounter([this](const QString &event) { usage.append(event); });
        // First launched two days ago: the first built-in tip is due.
        defaults->setDate(AppDelegate::firstLaunchDateKey, clock->now().addDays(-2));
    }
    // Tears down in reverse of setup. The delegate goes first, while the center and bus it uses
    // still exist, and each process-wide hook is cleared before the object it points at is
    // destroyed.
    void TearDown() override
    {
        delegate.reset();
        PopoverNavigation::setUsageCounter({});
        DesktopNotificationCenter::setCurrent(nullptr);
        server.reset();
        center.reset();
        bus.reset();
        IsolatedTest::TearDown();
    }

    // Registers a notification service on the same private bus under a second connection. A test
    // that never calls this leaves nobody on the bus to answer, which is what makes the permission
    // come back denied.
    void startNotificationServer()
    {
        server = std::make_unique<NotificationTestServer>(bus->connect(QStringLiteral("server")));
        ASSERT_TRUE(server->isRegistered());
    }
    void makeDelegate()
    {
        AppDelegate::Options options;
        options.services = &services;
        // Each monitor the delegate builds starts in StatusManager::StartMode::noTasks and is
        // owned by the parent the delegate passes in.
        options.makeMonitor = [](QObject *parent) { return new StatusManager(StatusManager::StartMode::noTasks, parent); };
        delegate = std::make_unique<AppDelegate>(options);
    }
    // Builds the delegate only if a test has not already done so, which lets a test call it before
    // launching. The monitor and both managers are looked up after launching, and both managers
    // must exist.
    void launch()
    {
        if (!delegate)
            makeDelegate();
        delegate->applicationDidFinishLaunching();
        monitor = delegate->monitor();
        tips = FeatureTipManager::of(monitor);
        reviews = ReviewPromptManager::of(monitor);
        ASSERT_TRUE(tips && reviews);
    }
    // Launched, with the tips fetched by the after-sign-in start.
    void launchWithTipsLoaded()
    {
        launch();
        // Waits up to five seconds for all seven tips that the start after sign-in fetches.
        ASSERT_TRUE(waitUntil([&] { return tips->allTips().size() == 7; }, 5s));
    }
    // A click on the tray icon; the permission's answer is waited for.
    void clickIcon() { openBy(&AppDelegate::togglePopover); }
    // Another start of the program in this session, which hands over to this copy.
    void startAgain() { openBy(&AppDelegate::handleReopen); }
    // Waits for the permission answer only when the call turned a hidden popover into a shown one;
    // a call that closes the popover or leaves it open does not wait. The final 30 ms spin lets
    // queued work from the call run before the test looks.
    void openBy(void (AppDelegate::*way)())
    {
        // The spy exists before the call, so an answer emitted during the call itself is caught by
        // count() rather than missed by wait().
        QSignalSpy permission(monitor, &StatusManager::notificationPermissionDeniedChanged);
        const bool wasShown = delegate->popover()->isShown();
        (delegate.get()->*way)();
        if (!wasShown && delegate->popover()->isShown()) {
            ASSERT_TRUE(permission.count() > 0 || permission.wait(3000));
        }
        spinEventLoop(30ms);
    }
    // The checks of an opening as they run, into `steps`.
    void recordSteps()
    {
        // Each recorder uses the delegate as its context, so it stops once the delegate is
        // destroyed. changed records how many sleepers the test clock holds, which shows whether
        // the review prompt's delay is pending.
        QObject::connect(monitor, &StatusManager::changed, delegate.get(),
                         [this] { steps << QStringLiteral("changed(prompts waiting: %1)").arg(clock->sleeperCount()); });
        QObject::connect(tips, &FeatureTipManager::currentTipChanged, delegate.get(), [this] { steps << QStringLiteral("tip"); });
        QObject::connect(monitor, &StatusManager::notificationPermissionDeniedChanged, delegate.get(),
                         [this] { steps << QStringLiteral("permission"); });
    }
    // What an opening by a click runs, in its order.
    static QStringList stepsOfAClick()
    {
        // The order is: a change with nothing waiting, a change once the review prompt's delay is
        // waiting, the tip being chosen, another change, and the permission answer last.
        return {"changed(prompts waiting: 0)", "changed(prompts waiting: 1)", "tip", "changed(prompts waiting: 1)", "permission"};
    }

    // Returns null when the popover has no window or the window has no root object.
    QQuickItem *find(const QString &objectName) const
    {
        QQuickView *window = delegate->popover()->window();
        return window && window->rootObject() ? window->rootObject()->findChild<QQuickItem *>(objectName) : nullptr;
    }
    // The slot's card number, compared with PopoverNavigation's card constants; it reads -1 while
    // the slot holds no card.
    int tipSlotCard() const { return find(QStringLiteral("tipSlot"))->property("card").toInt(); }
    QQuickItem *slotItem(const QString &slot) const { return find(slot)->property("item").value<QQuickItem *>(); }
    QString textOf(const QString &objectName) const
    {
        QQuickItem *item = find(objectName);
        return item ? item->property("text").toString() : QString();
    }
    // Clicks the item's centre, mapped into scene coordinates because the click is sent to the
    // window, then gives the popover 30 ms to react.
    void clickOn(QQuickItem *item)
    {
        ASSERT_TRUE(item);
        const QPointF at = item->mapToScene(QPointF(item->width() / 2, item->height() / 2));
        QTest::mouseClick(delegate->popover()->window(), Qt::LeftButton, {}, at.toPoint());
        spinEventLoop(30ms);
    }

    TestClock *clock = nullptr;
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<DesktopNotificationCenter> center;
    std::unique_ptr<NotificationTestServer> server;
    // Declared before delegate, so, with members destroyed in reverse order, it outlives the
    // delegate that holds a pointer to it.
    GatedStartupServices services;
    std::unique_ptr<AppDelegate> delegate;
    // Not owned here; these stay null until launch fills them in.
    StatusManager *monitor = nullptr;
    FeatureTipManager *tips = nullptr;
    ReviewPromptManager *reviews = nullptr;
    QStringList usage;
    QStringList steps;
};

TEST_F(PopoverOpeningsTest, AClickRunsTheChecksInOrderAndTheDigestPathRunsNone)
{
    startNotificationServer();
    launchWithTipsLoaded();
    recordSteps();

    // Opening runs the checks in stepsOfAClick's order and picks my_stack as the current tip.
    clickIcon();
    EXPECT_EQ(steps, stepsOfAClick());
    EXPECT_EQ(tips->currentTip()->id, QStringLiteral("my_stack"));

    // The weekly digest's way in shows the popover and nothing else, though a prompt and a
    // tip would be due.
    clickIcon();
    ASSERT_FALSE(delegate->popover()->isShown());
    // A second passes, so the review prompt's 800 ms delay from the opening runs out. The sheet,
    // its stamp and the tip are then reset so that a prompt and a tip would both be due again.
    clock->advance(1s);
    reviews->setShowReviewSheet(false);
    defaults->remove(ReviewPromptManager::promptShownAtKey);
    tips->setCurrentTip(std::nullopt);
    steps.clear();
    delegate->handleOpenDigest();
    spinEventLoop(50ms);
    EXPECT_TRUE(delegate->popover()->isShown());
    EXPECT_EQ(steps, QStringList());
    EXPECT_FALSE(tips->currentTip());
    // With no sleeper on the clock, handleOpenDigest has not even started the review prompt's
    // delay.
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(PopoverOpeningsTest, AnotherStartInTheSessionOpensThePopoverAsAClickDoesAndLeavesAnOpenOneOpen)
{
    startNotificationServer();
    launchWithTipsLoaded();
    recordSteps();
    // An alert popover is shown before the second start, to prove that opening this way puts it
    // away.
    delegate->showAlert(QStringLiteral("GitHub"));
    ASSERT_TRUE(delegate->alertPopover() && delegate->alertPopover()->isShown());

    startAgain();
    EXPECT_TRUE(delegate->popover()->isShown());
    EXPECT_EQ(steps, stepsOfAClick());
    EXPECT_EQ(tips->currentTip()->id, QStringLiteral("my_stack"));
    EXPECT_FALSE(delegate->alertPopover()->isShown()) << "the alert card stayed over the popover";

    // Open already: where a click would close it, another start leaves it open and runs nothing.
    steps.clear();
    // Unlike togglePopover, handleReopen leaves a shown popover shown, so no checks run.
    startAgain();
    EXPECT_TRUE(delegate->popover()->isShown());
    EXPECT_EQ(steps, QStringList());
}

TEST_F(PopoverOpeningsTest, AnotherStartDuringTheStartUpOpensThePopoverOnceItIsMade)
{
    startNotificationServer();
    makeDelegate();
    // Before launch there is no popover to show, so the request is kept and honoured once launch
    // has made one.
    delegate->handleReopen();
    EXPECT_FALSE(delegate->popover());
    launch();
    ASSERT_TRUE(delegate->popover());
    EXPECT_TRUE(delegate->popover()->isShown());
}

TEST_F(PopoverOpeningsTest, TheReviewCardComesEightHundredMillisecondsAfterTheOpening)
{
    startNotificationServer();
    // Stamped exactly 30 days ago, which the eligibility cases count as due.
    defaults->setDate(ReviewPromptManager::promptShownAtKey, clock->now().addDays(-30));
    launchWithTipsLoaded();
    clickIcon();
    // At 790 ms the delay has not run out. Another 10 ms reaches 800 ms, when the card appears and
    // is stamped with that moment.
    clock->advance(790ms);
    spinEventLoop(20ms);
    EXPECT_EQ(slotItem(QStringLiteral("reviewSlot")), nullptr);
    clock->advance(10ms);
    spinEventLoop(20ms);
    QPointer<QQuickItem> card = slotItem(QStringLiteral("reviewSlot"));
    ASSERT_TRUE(card);
    EXPECT_EQ(textOf(QStringLiteral("reviewHeading")), QStringLiteral("Enjoying WexloBar?"));
    EXPECT_EQ(defaults->dateValue(ReviewPromptManager::promptShownAtKey), clock->now());

    // Stamped: closed and opened again, no second prompt.
    clickIcon();
    clickIcon();
    EXPECT_EQ(clock->sleeperCount(), 0u);
    EXPECT_EQ(slotItem(QStringLiteral("reviewSlot")), card.data());
}

TEST_F(PopoverOpeningsTest, TwoOpeningsWithinTheDelayShowOneCard)
{
    startNotificationServer();
    launchWithTipsLoaded();
    clickIcon();
    clock->advance(300ms);
    clickIcon(); // closes
    clickIcon(); // opens again: a second prompt waits
    // The clicks at 0 ms and 300 ms each left a delay waiting, hence two sleepers. At 800 ms the
    // first runs out and raises the card; at 1100 ms the second runs out and leaves that same card
    // in place.
    EXPECT_EQ(clock->sleeperCount(), 2u);
    clock->advance(500ms);
    spinEventLoop(20ms);
    QPointer<QQuickItem> card = slotItem(QStringLiteral("reviewSlot"));
    ASSERT_TRUE(card);
    clock->advance(300ms);
    spinEventLoop(20ms);
    EXPECT_EQ(slotItem(QStringLiteral("reviewSlot")), card.data());
}

TEST_F(PopoverOpeningsTest, ReviewPromptShownJustUnderThirtyDaysAgoStaysAway)
{
    startNotificationServer();
    // 29 days 23 hours is 2,588,400 seconds, an hour short of 30 days. The 2 s advance goes well
    // past the 800 ms delay and still raises no card.
    defaults->setDate(ReviewPromptManager::promptShownAtKey, clock->now().addSecs(-(29 * 86400 + 23 * 3600)));
    launchWithTipsLoaded();
    clickIcon();
    clock->advance(2s);
    spinEventLoop(20ms);
    EXPECT_EQ(slotItem(QStringLiteral("reviewSlot")), nullptr);
}

TEST_F(PopoverOpeningsTest, APermissionCardStandsInForTheTipUntilANotificationServiceAnswers)
{
    // Any submittedAt value keeps the review prompt away, so the tip slot is the only thing this
    // opening fills. No notification server is started.
    defaults->setString(ReviewPromptManager::submittedAtKey, QStringLiteral("x"));
    launchWithTipsLoaded();
    ASSERT_TRUE(monitor->notificationsEnabled());
    clickIcon();
    // Notifications are enabled, yet with nobody on the bus to answer, the check reports the
    // permission as denied.
    ASSERT_TRUE(monitor->notificationPermissionDenied());
    EXPECT_TRUE(tips->currentTip()); // due, but behind the permission card
    ASSERT_EQ(tipSlotCard(), PopoverNavigation::PermissionTip);
    QQuickItem *card = slotItem(QStringLiteral("tipSlot"));
    ASSERT_TRUE(card);
    EXPECT_EQ(textOf(QStringLiteral("permissionTitle")), QStringLiteral("Notifications are blocked"));
    EXPECT_EQ(textOf(QStringLiteral("permissionBody")),
              QStringLiteral("WexloBar can't send alerts because no desktop notification service is running. Start one in your desktop session."));
    EXPECT_EQ(textOf(QStringLiteral("permissionNote")), QStringLiteral("WexloBar checks again each time you open it."));
    // No button: nothing but the three lines and the symbols.
    QStringList texts;
    for (QQuickItem *item : card->findChildren<QQuickItem *>()) {
        const QVariant text = item->property("text");
        // Counts only items that have a text property and no value in known, so exactly the title,
        // body and note are expected.
        if (text.isValid() && item->property("known").isNull())
            texts << text.toString();
    }
    EXPECT_EQ(texts.size(), 3) << texts.join(QLatin1Char('|')).toStdString();
    // Looked for in this card: the tip's own card may still be moving out.
    QQuickItem *symbol = card->findChild<QQuickItem *>(QStringLiteral("tipSymbol"));
    ASSERT_TRUE(symbol);
    EXPECT_EQ(symbol->property("name").toString(), QStringLiteral("bell.slash"));

    // Closed once it has moved in: the tip shows once the permission card has moved out (and
    // counts as shown).
    usage.clear();
    // Waits 250 ms for the card to finish moving in before its close button is clicked.
    spinEventLoop(250ms);
    clickOn(card->findChild<QQuickItem *>(QStringLiteral("tipCloseButton")));
    EXPECT_FALSE(monitor->notificationPermissionDenied());
    // The 450 ms lets the permission card move out and the tip move in, which counts
    // feature_tip_shown exactly once.
    spinEventLoop(450ms);
    EXPECT_EQ(tipSlotCard(), PopoverNavigation::FeatureTip);
    EXPECT_EQ(textOf(QStringLiteral("tipTitle")), QStringLiteral("Personalize your AI advice"));
    EXPECT_EQ(usage, QStringList{QStringLiteral("feature_tip_shown")});
    EXPECT_TRUE(tips->currentTip()); // closing the permission card dismisses no tip

    // The next opening asks again: still nobody answers.
    clickIcon();
    // Closing and reopening runs the check again; the permission is still unanswered, so the
    // permission card is back.
    clickIcon();
    EXPECT_EQ(tipSlotCard(), PopoverNavigation::PermissionTip);

    // A notification service has started meanwhile: the tip.
    startNotificationServer();
    // With a server now registered, the next opening gets an answer, and the tip takes the slot
    // straight away.
    clickIcon();
    clickIcon();
    EXPECT_FALSE(monitor->notificationPermissionDenied());
    EXPECT_EQ(tipSlotCard(), PopoverNavigation::FeatureTip);
    spinEventLoop(450ms);
    EXPECT_EQ(textOf(QStringLiteral("tipTitle")), QStringLiteral("Personalize your AI advice"));
}

TEST_F(PopoverOpeningsTest, TipsFetchedAfterTheOpeningShowAtOnce)
{
    startNotificationServer();
    defaults->setString(ReviewPromptManager::submittedAtKey, QStringLiteral("x"));
    // Sign-in is held, so no tips are fetched before the popover opens, and the tip slot starts
    // with no card (-1).
    services.signInReleased = false;
    launch();
    clickIcon();
    EXPECT_TRUE(tips->allTips().isEmpty());
    EXPECT_EQ(tipSlotCard(), -1);

    services.signInReleased = true;
    // Releasing sign-in fetches the tips, and the open popover shows the tip without another
    // opening.
    ASSERT_TRUE(waitUntil([&] { return tipSlotCard() == PopoverNavigation::FeatureTip; }, 5s));
    spinEventLoop(30ms);
    EXPECT_EQ(textOf(QStringLiteral("tipTitle")), QStringLiteral("Personalize your AI advice"));
    EXPECT_EQ(usage, QStringList{QStringLiteral("feature_tip_shown")});

    // Each later opening that finds it in place counts it once.
    clickIcon();
    clickIcon();
    EXPECT_EQ(usage, QStringList({QStringLiteral("feature_tip_shown"), QStringLiteral("feature_tip_shown")}));
}

} // namespace
