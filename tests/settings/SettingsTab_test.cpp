// The Settings tab's cards in a real QML engine: their order, the refresh interval, the two
// alert rows over a private notification bus, the login item, the support and action buttons
// and the footer.
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/NotificationTestServer.h"
#include "tests/support/PrivateSessionBus.h"
#include "WexloBar/engine/NotificationService.h"
#include "WexloBar/engine/ReviewSheetPresenter.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/platform/DesktopNotificationCenter.h"
#include "WexloBar/platform/LoginItem.h"
#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/platform/UrlOpener.h"
#include "WexloBar/ui/PopoverActions.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>

using namespace std::chrono_literals;

// Stands in for the shell's review-prompt manager: a child of the status manager that
// presents the review card.
class StandInReviewManager : public QObject, public ReviewSheetPresenter
{
    Q_OBJECT
    Q_INTERFACES(ReviewSheetPresenter)
public:
    using QObject::QObject;
    // Returns whatever the last setShowReviewSheet call stored; it starts false, so a true value
    // after the button loop means the Leave Review button asked for the card.
    bool showReviewSheet() const override { return shown; }
    // Stores the flag before running onSet, so the hook already sees the card requested; the
    // actions test uses that hook to read the store's write count at that moment.
    void setShowReviewSheet(bool show) override
    {
        shown = show;
        if (onSet)
            onSet();
    }
    bool shown = false;
    std::function<void()> onSet;
};

namespace {

// Opens nothing; tells when it was asked.
class CallbackOpener final : public UrlOpener
{
public:
    // Records the URL instead of launching anything, then runs onOpen so a test can capture state
    // at the moment the effect happens.
    void open(const QUrl &url) override
    {
        opened.append(url);
        if (onOpen)
            onOpen();
    }
    QList<QUrl> opened;
    std::function<void()> onOpen;
};

// Adds a local HTTP server that serves as both proxy and API base, a recording URL opener, and,
// through startBus, an optional private bus with the application's notification centre.
class SettingsTabTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        SettingsTest::SetUp();
        // Both base URLs point at the local server; they are set here, before any test loads the
        // view, and cleared in TearDown.
        qputenv("WEXLOBAR_PROXY_BASE", server.baseUrl().toUtf8());
        qputenv("WEXLOBAR_API_BASE", server.baseUrl().toUtf8());
        // The status endpoint answers with an empty service list, so every refresh completes
        // locally; the refresh-interval test counts requests to this path.
        server.setReply("/v1/status", HttpTestServer::Reply{200, R"({"last_updated":"2025-03-04T10:00:00Z","services":[]})"});
        // Any button that opens a URL reaches the recording opener instead of the desktop.
        UrlOpener::setCurrent(&opener);
    }
    void TearDown() override
    {
        // The base teardown drops the harness first. After that, the current centre is cleared
        // before the centre itself is destroyed, and the objects connected over the bus are
        // released before the bus.
        SettingsTest::TearDown();
        DesktopNotificationCenter::setCurrent(nullptr);
        center.reset();
        notificationServer.reset();
        bus.reset();
        UrlOpener::setCurrent(nullptr);
        // The actions test installs a quit handler that captures its locals by reference, so the
        // handler is emptied before those locals are gone.
        PopoverActions::setQuitHandler({});
        qunsetenv("WEXLOBAR_PROXY_BASE");
        qunsetenv("WEXLOBAR_API_BASE");
    }

    // A private bus with a notification centre of the application on it, and the tests'
    // notification server when `withServer`.
    void startBus(bool withServer)
    {
        // The server, when wanted, and the application's centre each get their own connection
        // under a different name, so they talk to each other across the bus as separate peers.
        bus = std::make_unique<PrivateSessionBus>();
        // An ASSERT inside this void helper returns from startBus only; the calling test keeps
        // running.
        ASSERT_TRUE(bus->isRunning());
        if (withServer) {
            notificationServer = std::make_unique<NotificationTestServer>(bus->connect(QStringLiteral("server")));
            ASSERT_TRUE(notificationServer->isRegistered());
        }
        center = std::make_unique<DesktopNotificationCenter>(bus->connect(QStringLiteral("app")));
        DesktopNotificationCenter::setCurrent(center.get());
    }

    // Reads the switch's checked property; the named item must exist in the loaded view.
    bool switchOn(const char *name) const { return harness->item(QString::fromLatin1(name))->property("checked").toBool(); }
    QString cardTitle(const char *card) const
    {
        // Looks among the card's children for the item named sectionTitle. A card without one,
        // such as settingsFooter, gives an empty string.
        auto *title = harness->item(QString::fromLatin1(card))->findChild<QQuickItem *>(QStringLiteral("sectionTitle"));
        return title ? title->property("text").toString() : QString();
    }
    // Opens a picker and chooses one of its options, as the user does.
    void choose(const char *picker, const QString &option)
    {
        views().click(QString::fromLatin1(picker));
        QQuickItem *choice = nullptr;
        // The lambda assigns the found option to choice, so the click below reuses it. The search
        // goes through popups too, and the option must also be visible, not just created; the wait
        // gives up after 2 s.
        ASSERT_TRUE(waitUntil([&] { return (choice = shown(QStringLiteral("option:") + option)) && choice->isVisible(); }, 2s));
        views().settle(300ms); // the menu's opening transition
        views().click(choice);
    }

    // Declared before the bus members, so it is destroyed after the bus, centre and notification
    // server, which TearDown has already reset by then.
    HttpTestServer server;
    CallbackOpener opener;
    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<NotificationTestServer> notificationServer;
    std::unique_ptr<DesktopNotificationCenter> center;
};

TEST_F(SettingsTabTest, TheCardsFromTopToBottomEndWithTheFooter)
{
    // 1500 px of height leaves room for all eight items to be laid out, so each one's y can be
    // checked.
    ASSERT_NE(loadSettings(QSize(310, 1500)), nullptr);
    // Waits until the controller's request list stops loading, so positions are read only after
    // that load's result has been applied to the column.
    ASSERT_TRUE(waitUntil([&] { return !controller()->requests()->loading(); }, 5s));
    views().settle(50ms);

    // Eight items but only seven titles: the footer has no section title, and the title check
    // below stops at index 6.
    const char *cards[] = {"monitoringCard", "alertsCard", "webhookCard", "requestServiceCard", "systemCard", "supportCard", "actionsCard", "settingsFooter"};
    const QStringList titles{"Monitoring", "Alerts", "Webhooks", "Request a Service", "System", "Support", "Actions"};
    // The column sits 12 px in from the view's top-left corner.
    EXPECT_EQ(harness->item(QStringLiteral("settingsColumn"))->position(), QPointF(12, 12));
    qreal previousBottom = 0;
    for (std::size_t i = 0; i < std::size(cards); ++i) {
        QQuickItem *card = harness->item(QString::fromLatin1(cards[i]));
        ASSERT_NE(card, nullptr) << cards[i];
        EXPECT_TRUE(card->isVisible()) << cards[i];
        // Each item must start 10 px below the bottom of the one before, within half a pixel. For
        // example, a first card at y 0 with height 200 puts the second at 210.
        EXPECT_NEAR(card->y(), i == 0 ? 0 : previousBottom + 10, 0.5) << cards[i] << ": 10 below the one before";
        previousBottom = card->y() + card->height();
        if (i < std::size_t(titles.size()))
            EXPECT_EQ(cardTitle(cards[i]), titles.at(qsizetype(i)));
    }
    // No request document is added in this test, so the My Requests card stays hidden.
    EXPECT_FALSE(harness->item(QStringLiteral("myRequestsCard"))->isVisible());
    EXPECT_EQ(harness->text(QStringLiteral("footerName")), QStringLiteral("WexloBar"));
    EXPECT_EQ(harness->text(QStringLiteral("footerVersion")), QStringLiteral("v1.0.0"));
    auto *updates = harness->item(QStringLiteral("checkForUpdatesButton"));
    // The button's visible label is read from its contentItem's text property.
    EXPECT_EQ(updates->property("contentItem").value<QQuickItem *>()->property("text").toString(), QStringLiteral("Check for Updates"));
    EXPECT_EQ(harness->item(QStringLiteral("footerLogo"))->size(), QSizeF(52, 52));
    EXPECT_EQ(harness->text(QStringLiteral("webhookCaption")),
              QStringLiteral("POSTs JSON: service, status, previousStatus, message, incidentURL, changedAt, aiSummary."));
    harness->saveSnapshot(QStringLiteral("settings-tab"));
}

TEST_F(SettingsTabTest, ChoosingTwoMinutesStoresItShowsItAndPollsTwoMinutesLater)
{
    ASSERT_NE(loadSettings(), nullptr);
    QQuickItem *picker = harness->item(QStringLiteral("refreshIntervalPicker"));
    // Before any choice, the picker shows 5 minutes.
    EXPECT_EQ(picker->property("displayText").toString(), QStringLiteral("5 minutes"));

    choose("refreshIntervalPicker", QStringLiteral("2 minutes"));
    // The choice is stored as the short form "2m" and also applied to the monitor.
    EXPECT_EQ(defaults->stringValue(SettingsKeys::refreshInterval), QStringLiteral("2m"));
    EXPECT_EQ(harness->monitor().refreshInterval(), RefreshInterval::twoMinutes);
    EXPECT_EQ(picker->property("displayText").toString(), QStringLiteral("2 minutes"));

    // After 119 s of test time no status request has been made, not even one from loading the
    // view. The request comes only when the extra second reaches 120 s.
    clock->advance(119s);
    views().settle(50ms);
    EXPECT_EQ(server.requestCount("/v1/status"), 0u);
    clock->advance(1s);
    EXPECT_TRUE(server.waitForRequests(1, "/v1/status", 5s)) << "the next status request comes 120 s later";
    // Lets the triggered refresh finish, so the change below does not overlap it.
    waitUntil([&] { return !harness->monitor().isRefreshing(); }, 5s);

    // A change made elsewhere shows, and the picker does not write it back.
    harness->monitor().setRefreshInterval(RefreshInterval::fifteenMinutes);
    // The key is removed after the monitor changes. A nullopt afterwards shows that the picker
    // displayed the monitor's new value without storing it again.
    defaults->remove(SettingsKeys::refreshInterval);
    views().settle(50ms);
    EXPECT_EQ(picker->property("displayText").toString(), QStringLiteral("15 minutes"));
    EXPECT_EQ(defaults->stringValue(SettingsKeys::refreshInterval), std::nullopt);
}

TEST_F(SettingsTabTest, DesktopNotificationsWithoutANotificationServerNeverTurnOn)
{
    startBus(false);
    harness = std::make_unique<QmlTestHarness>();
    // Notifications start off and the harness is built before loadSettings, so the view opens with
    // both rows off and this bus's centre already current.
    harness->monitor().setNotificationsEnabled(false);
    ASSERT_NE(loadSettings(), nullptr);
    // Any checkedChanged signal counts, so a zero count means the switch never flipped, not even
    // briefly, while the permission request was pending.
    QSignalSpy desktopDrawn(harness->item(QStringLiteral("desktopNotificationsSwitch")), SIGNAL(checkedChanged()));
    QSignalSpy popoverDrawn(harness->item(QStringLiteral("alertPopoverSwitch")), SIGNAL(checkedChanged()));
    // The monitor's notificationsEnabledChanged signal marks the answer to the permission request,
    // even when the answer is a refusal.
    QSignalSpy answered(&harness->monitor(), &StatusManager::notificationsEnabledChanged);

    views().click(QStringLiteral("desktopNotificationsSwitch"));
    EXPECT_FALSE(switchOn("desktopNotificationsSwitch")) << "a click only asks";
    ASSERT_TRUE(waitUntil([&] { return answered.count() > 0; }, 5s));
    views().settle(50ms);
    EXPECT_FALSE(switchOn("desktopNotificationsSwitch"));
    EXPECT_FALSE(switchOn("alertPopoverSwitch"));
    EXPECT_EQ(desktopDrawn.count(), 0) << "never drawn on";
    EXPECT_EQ(popoverDrawn.count(), 0);
    EXPECT_EQ(defaults->boolValue(SettingsKeys::notificationsEnabled), false);
    // After a refusal, no delegate is installed on the centre.
    EXPECT_EQ(center->delegate(), nullptr);
}

TEST_F(SettingsTabTest, DesktopNotificationsWithAServerTurnBothOnAndSetUpTheDelegate)
{
    startBus(true);
    // Starts the centre with another category, so the check below shows that enabling leaves only
    // SERVICE_ALERT registered.
    center->setCategories({NotificationCategory{QStringLiteral("OTHER"), {}}});
    harness = std::make_unique<QmlTestHarness>();
    harness->monitor().setNotificationsEnabled(false);
    ASSERT_NE(loadSettings(), nullptr);

    views().click(QStringLiteral("desktopNotificationsSwitch"));
    ASSERT_TRUE(waitUntil([&] { return harness->monitor().notificationsEnabled(); }, 5s));
    views().settle();
    EXPECT_TRUE(switchOn("desktopNotificationsSwitch"));
    EXPECT_TRUE(switchOn("alertPopoverSwitch"));
    EXPECT_EQ(defaults->boolValue(SettingsKeys::notificationsEnabled), true);
    // The shared NotificationService becomes the centre's delegate.
    EXPECT_EQ(center->delegate(), static_cast<NotificationDelegate *>(&NotificationService::shared()));
    EXPECT_EQ(center->categoryIdentifiers(), QStringList{QStringLiteral("SERVICE_ALERT")});
    harness->saveSnapshot(QStringLiteral("settings-alerts-on"));
}

TEST_F(SettingsTabTest, ThePopoverRowWritesTheFlagWithoutAskingAndEitherRowTurnsBothOff)
{
    // A bus without a notification server: asking would be refused.
    startBus(false);
    harness = std::make_unique<QmlTestHarness>();
    harness->monitor().setNotificationsEnabled(false);
    ASSERT_NE(loadSettings(), nullptr);

    // The popover row writes the flag synchronously, without asking the bus, so both rows read on
    // immediately after the click.
    views().click(QStringLiteral("alertPopoverSwitch"));
    EXPECT_TRUE(switchOn("alertPopoverSwitch"));
    EXPECT_TRUE(switchOn("desktopNotificationsSwitch")) << "one flag behind both rows";
    EXPECT_EQ(defaults->boolValue(SettingsKeys::notificationsEnabled), true);

    // Either row turns the shared flag off, and both rows follow.
    views().click(QStringLiteral("desktopNotificationsSwitch"));
    EXPECT_FALSE(switchOn("desktopNotificationsSwitch"));
    EXPECT_FALSE(switchOn("alertPopoverSwitch"));

    // A click on and then off leaves the flag stored as false.
    views().click(QStringLiteral("alertPopoverSwitch"));
    views().click(QStringLiteral("alertPopoverSwitch"));
    EXPECT_FALSE(switchOn("desktopNotificationsSwitch"));
    EXPECT_EQ(defaults->boolValue(SettingsKeys::notificationsEnabled), false);
}

TEST_F(SettingsTabTest, LaunchAtLoginWritesTheAutostartEntryAndAFailureKeepsTheChoice)
{
    ASSERT_NE(loadSettings(), nullptr);
    views().click(QStringLiteral("launchAtLoginSwitch"));
    EXPECT_TRUE(switchOn("launchAtLoginSwitch"));
    EXPECT_EQ(defaults->boolValue(SettingsKeys::launchAtLogin), true);
    // On writes the autostart entry file, and off removes it.
    EXPECT_TRUE(QFile::exists(LoginItem::entryPath()));
    views().click(QStringLiteral("launchAtLoginSwitch"));
    EXPECT_FALSE(switchOn("launchAtLoginSwitch"));
    EXPECT_FALSE(QFile::exists(LoginItem::entryPath()));

    // The autostart folder cannot be made: the choice stands and nothing is shown.
    const QString folder = QFileInfo(LoginItem::entryPath()).absolutePath();
    // The autostart folder is replaced by a plain file of the same name, so the folder can no
    // longer be created.
    ASSERT_TRUE(QDir(folder).removeRecursively());
    QFile blocker(folder);
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    views().click(QStringLiteral("launchAtLoginSwitch"));
    EXPECT_TRUE(switchOn("launchAtLoginSwitch"));
    EXPECT_EQ(defaults->boolValue(SettingsKeys::launchAtLogin), true);
    // Exactly one warning is expected, and the switch and stored flag keep the user's choice.
    const QStringList warnings = harness->takeWarnings();
    ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.first().contains(QStringLiteral("login item"))) << "only the console says so";
}

TEST_F(SettingsTabTest, EveryButtonCountsItsEventBeforeItsEffect)
{
    // Created as a child of the monitor, and the monitor must then report it as its review manager
    // before the view loads.
    auto *reviews = new StandInReviewManager(&views().monitor());
    ASSERT_EQ(harness->monitor().reviewManager(), reviews);
    ASSERT_NE(loadSettings(QSize(310, 1500)), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !controller()->requests()->loading(); }, 5s));
    views().settle(50ms);

    // The count's write has been issued when the effect happens.
    int writesAtEffect = -1;
    // Every effect hook records how many store writes have been issued at that moment.
    auto effect = [&] { writesAtEffect = store->writeCalls; };
    opener.onOpen = effect;
    reviews->onSet = effect;
    PopoverActions::setQuitHandler(effect);
    QStringList posted;
    // The connection's context is the view's root object, so the connection goes away with the
    // view.
    QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted, harness->rootObject(),
                     [&](const QString &name, const QVariantMap &) {
                         posted.append(name);
                         effect();
                     });

    struct Case
    {
        const char *button;
        AnalyticsEvent event;
    };
    const Case cases[] = {
        {"contactSupportButton", AnalyticsEvent::contactSupport},
        {"leaveReviewButton", AnalyticsEvent::leaveReview},
        {"restartButton", AnalyticsEvent::restartApp},
        {"quitButton", AnalyticsEvent::quitApp},
    };
    for (const Case &c : cases) {
        // The count before each click. The effect must see exactly one more write, the event's
        // count, and writesAtEffect stays -1 if the effect never runs.
        const int before = store->writeCalls;
        writesAtEffect = -1;
        views().click(QString::fromLatin1(c.button));
        EXPECT_EQ(writesAtEffect, before + 1) << c.button;
        // Then the tap count itself must reach the store within 3 s.
        EXPECT_TRUE(waitForTaps(c.event, 1)) << c.button;
    }
    // Only Contact Support opens a URL: the support page under the default web base.
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(QStringLiteral(WEXLOBAR_TEST_DEFAULT_WEB_BASE "/support"))});
    EXPECT_TRUE(reviews->shown) << "the review card shows";
    // Restart posts a notification; Quit calls the quit handler instead.
    EXPECT_EQ(posted, QStringList{QStringLiteral("WexloBarRestart")});

    const int before = store->writeCalls;
    views().click(QStringLiteral("checkForUpdatesButton"));
    views().settle(50ms);
    EXPECT_EQ(posted, QStringList({QStringLiteral("WexloBarRestart"), QStringLiteral("WexloBarCheckForUpdates")}));
    // Check for Updates posts its notification but makes no store write.
    EXPECT_EQ(store->writeCalls, before) << "Check for Updates counts nothing";
    harness->saveSnapshot(QStringLiteral("settings-actions"));
}

} // namespace

#include "SettingsTab_test.moc"
