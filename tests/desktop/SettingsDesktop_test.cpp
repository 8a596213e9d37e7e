// The Settings tab on a real desktop (scripts/desktop-runner.sh): the application's own
// start-up against the local stand-in, a tray host, dunst, and xdotool for the clicks and keys.
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/HostedStartupServices.h"
#include "WexloBar/shell/PopoverWindow.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickView>
#include <QSystemTrayIcon>

using namespace std::chrono_literals;

namespace {

// The "Service Added" notifications dunst has shown, by their bodies. Shown ones are closed
// first, so that they are in its history too.
QStringList serviceAddedBodies()
{
    runProgram(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    const QJsonDocument history = QJsonDocument::fromJson(runProgram(QStringLiteral("dunstctl"), {QStringLiteral("history")}).toUtf8());
    QStringList bodies;
    for (const QJsonValue &group : history.object().value(QStringLiteral("data")).toArray()) {
        for (const QJsonValue &entry : group.toArray()) {
            const QJsonObject n = entry.toObject();
            if (n.value(QStringLiteral("summary")).toObject().value(QStringLiteral("data")).toString() == QStringLiteral("Service Added"))
                bodies.append(n.value(QStringLiteral("body")).toObject().value(QStringLiteral("data")).toString());
        }
    }
    return bodies;
}

class SettingsDesktopTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display with a tray (scripts/desktop-runner.sh)";
        ASSERT_TRUE(standin.start());
        skipReviewPrompt(*defaults);
        launch();
    }
    void TearDown() override
    {
        quit();
        standin.stop();
        DesktopTest::TearDown();
    }

    // Starts the application as a launch does, on the same folders.
    void launch()
    {
        AppDelegate::Options options;
        options.services = &services;
        delegate = std::make_unique<AppDelegate>(options);
        delegate->applicationDidFinishLaunching();
        ASSERT_TRUE(waitUntil([&] { return !delegate->statusItem()->geometry().isEmpty(); }, 10s))
            << "the tray never showed the icon";
        ASSERT_TRUE(waitUntil([&] { return delegate->monitor()->didStartAfterAuth(); }, 10s));
        spinEventLoop(500ms);
    }
    void quit()
    {
        if (!delegate)
            return;
        StatusManager *m = delegate->monitor();
        waitUntil([m] { return !m->isRefreshing(); }, 5s);
        delegate.reset();
        spinEventLoop(200ms);
    }

    void openSettings()
    {
        clickAt(delegate->statusItem()->geometry().center());
        ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
        spinEventLoop(300ms);
        click(waitFor(QStringLiteral("sidebarButton_settings")));
        ASSERT_NE(waitFor(QStringLiteral("settingsColumn")), nullptr) << "the Settings tab did not show";
        spinEventLoop(300ms);
    }
    void closePopover()
    {
        clickAt(delegate->statusItem()->geometry().center());
        ASSERT_TRUE(waitUntil([&] { return !delegate->popover()->isShown(); }, 5s));
        spinEventLoop(700ms); // not a double click
    }
    QString sqlite(const QString &statement) const
    {
        return runProgram(QStringLiteral("sqlite3"), {dataDir() + QStringLiteral("/documents.sqlite"), statement});
    }

    HostedStartupServices services;
    StandIn standin;
};

TEST_F(SettingsDesktopTest, ARequestIsFiledListedMarkedAddedAndAnnouncedOnceAtTheNextLaunch)
{
    openSettings();
    click(waitFor(QStringLiteral("newRequestButton")));
    QQuickItem *field = waitFor(QStringLiteral("serviceNameField"));
    ASSERT_NE(field, nullptr) << "the request sheet did not open";
    click(field);
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Datadog")});
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == QStringLiteral("Datadog"); }, 5s));
    saveScreenshot(QStringLiteral("settings-request-sheet"));
    click(find(QStringLiteral("sheetSubmitButton")));

    // The confirmation shows for 1.2 s, then the sheet closes and the card lists the request.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("sheetStatusText")) != nullptr; }, 5s));
    EXPECT_EQ(find(QStringLiteral("sheetStatusText"))->property("text").toString(), QStringLiteral("Request submitted — thanks!"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("serviceNameField")) == nullptr; }, 5s));
    QQuickItem *card = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (card = find(QStringLiteral("myRequestsCard"))) && find(QStringLiteral("requestBadge")); }, 5s));
    EXPECT_EQ(find(QStringLiteral("requestName"))->property("text").toString(), QStringLiteral("Datadog"));
    EXPECT_EQ(find(QStringLiteral("requestBadge"))->property("label").toString(), QStringLiteral("Pending"));
    saveScreenshot(QStringLiteral("settings-request-listed"));

    const QString stored = sqlite(QStringLiteral("SELECT json_extract(data, '$.serviceName'), json_extract(data, '$.status') "
                                                 "FROM documents WHERE collection = 'user_requests'"));
    EXPECT_EQ(stored.trimmed(), QStringLiteral("Datadog|pending"));

    // The maker adds it; the next appearance of the tab shows the green badge.
    sqlite(QStringLiteral("UPDATE documents SET data = json_set(data, '$.status', 'added') WHERE collection = 'user_requests'"));
    closePopover();
    clickAt(delegate->statusItem()->geometry().center());
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    ASSERT_TRUE(waitUntil(
        [&] {
            QQuickItem *badge = find(QStringLiteral("requestBadge"));
            return badge && badge->property("label").toString() == QStringLiteral("Added");
        },
        5s));
    EXPECT_EQ(find(QStringLiteral("requestBadge"))->property("badgeColor").value<QColor>(), QColor("#30d158"));
    saveScreenshot(QStringLiteral("settings-request-added"));
    closePopover();

    // The next launch announces it, once; the one after that does not again.
    EXPECT_TRUE(serviceAddedBodies().isEmpty());
    quit();
    launch();
    ASSERT_TRUE(waitUntil([&] { return !serviceAddedBodies().isEmpty(); }, 10s)) << "no Service Added notification";
    quit();
    launch();
    spinEventLoop(2s);
    EXPECT_EQ(serviceAddedBodies(), QStringList{QStringLiteral("Datadog has been added to WexloBar.")});
}

TEST_F(SettingsDesktopTest, TheWebhookTestReachesALocalReceiverAndTheIntervalIsStored)
{
    HttpTestServer receiver;
    HttpTestServer::Reply accepted;
    accepted.status = 204;
    receiver.setFallback(accepted);

    openSettings();
    saveScreenshot(QStringLiteral("settings-tab"));

    QQuickItem *field = waitFor(QStringLiteral("webhookAddressField"));
    ASSERT_NE(field, nullptr);
    click(field);
    const QString address = receiver.url(QStringLiteral("/hook"));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), address});
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == address; }, 10s));
    click(find(QStringLiteral("webhookSaveButton")));
    ASSERT_TRUE(waitUntil([&] { return delegate->monitor()->webhookURL() == address; }, 5s));
    click(waitFor(QStringLiteral("webhookTestButton")));
    QQuickItem *outcome = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (outcome = find(QStringLiteral("webhookTestOutcome"))) != nullptr; }, 10s));
    EXPECT_EQ(outcome->property("text").toString(), QStringLiteral("✓ Sent — check your endpoint (includes aiSummary field)"));
    EXPECT_EQ(outcome->property("color").value<QColor>(), QColor("#30d158"));
    saveScreenshot(QStringLiteral("settings-webhook-sent"));
    ASSERT_EQ(receiver.requestCount("/hook"), 1u);
    EXPECT_EQ(receiver.requests().front().method, "POST");

    // "2 minutes" from the interval's menu, stored in the settings file.
    click(find(QStringLiteral("refreshIntervalPicker")));
    QQuickItem *twoMinutes = waitFor(QStringLiteral("option:2 minutes"));
    ASSERT_NE(twoMinutes, nullptr) << "the interval's menu did not open";
    spinEventLoop(300ms);
    click(twoMinutes);
    ASSERT_TRUE(waitUntil([&] { return delegate->monitor()->refreshInterval() == RefreshInterval::twoMinutes; }, 5s));
    EXPECT_EQ(reopenDefaults()->stringValue(SettingsKeys::refreshInterval), QStringLiteral("2m"));
    QFile file(configDir() + QStringLiteral("/defaults.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"2m\""));
    saveScreenshot(QStringLiteral("settings-interval"));
}

} // namespace
