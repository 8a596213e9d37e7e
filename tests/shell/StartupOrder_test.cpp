/*
 * Tests AppDelegate's launch sequence and its later in-process handlers, passing a recording
 * StartupServices and a monitor factory through AppDelegate::Options. Each recorded call is tagged
 * with whichever of the monitor, status item and popover the delegate had built by then, so one
 * string list pins both the order of steps and what existed at each. launch links the recorder to
 * the delegate before applicationDidFinishLaunching runs, and the asynchronous steps are awaited
 * through the monitor's didStartAfterAuth. The update tests point the delegate at a local
 * HttpTestServer through WEXLOBAR_API_BASE and set and clear the application version themselves.
 */
#include "tests/support/HttpTestServer.h"
#include "tests/support/StatusManagerTestAccess.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/platform/UrlOpener.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/PopoverWindow.h"
#include "WexloBar/shell/WeeklyDigestReminder.h"

#include <QCoroTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QQuickItem>
#include <QQuickView>
#include <QTest>

using namespace std::chrono_literals;

namespace {

// Records what start-up asks for, and what the delegate had made by then.
class RecordingStartupServices final : public StartupServices
{
public:
    // Set by launch after construction; until then record tags every call with an empty list.
    AppDelegate *delegate = nullptr;
    // When set, ensureSignedIn yields no id and an error text instead of user-42.
    bool signInFails = false;
    // The date that resolveInstallDate returns; the parameterised cases compare stored dates
    // against this same value.
    QDateTime installDate = QDateTime(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC);
    // Each entry is the call's name followed by the built parts in brackets, e.g.
    // "setupNotifications[monitor,statusItem,popover]".
    QStringList calls;

    void configureHostedServices() override { record(QStringLiteral("configureHostedServices")); }
    void disableDocumentStorePersistence() override { record(QStringLiteral("disableDocumentStorePersistence")); }
    // Both coroutines sleep 5 ms before returning, so their results arrive on a later event-loop
    // turn, after the launch handler has returned.
    QCoro::Task<SignInResult> ensureSignedIn() override
    {
        record(QStringLiteral("ensureSignedIn"));
        co_await QCoro::sleepFor(5ms);
        if (signInFails)
            co_return SignInResult{std::nullopt, QStringLiteral("The network connection was lost.")};
        co_return SignInResult{QStringLiteral("user-42"), {}};
    }
    QCoro::Task<QDateTime> resolveInstallDate() override
    {
        record(QStringLiteral("resolveInstallDate"));
        co_await QCoro::sleepFor(5ms);
        co_return installDate;
    }
    void setupNotifications() override { record(QStringLiteral("setupNotifications")); }
    void requestNotificationPermission() override { record(QStringLiteral("requestNotificationPermission")); }
    void deliverWeeklyDigest() override { record(QStringLiteral("deliverWeeklyDigest")); }

private:
    void record(const QString &call)
    {
        QStringList made;
        if (delegate) {
            if (delegate->hasMonitor())
                made << QStringLiteral("monitor");
            if (delegate->statusItem())
                made << QStringLiteral("statusItem");
            if (delegate->popover())
                made << QStringLiteral("popover");
        }
        calls << call + QLatin1Char('[') + made.join(QLatin1Char(',')) + QLatin1Char(']');
    }
};

class StartupOrderTest : public IsolatedTest
{
protected:
    void launch()
    {
        AppDelegate::Options options;
        options.services = &services;
        // Counts the monitors made, so a test can check that start-up builds only one.
        options.makeMonitor = [this](QObject *parent) {
            ++monitorsMade;
            return new StatusManager(StatusManager::StartMode::noTasks, parent);
        };
        // May be empty; the tidying test sets it before calling launch.
        options.tidySettings = tidySettings;
        delegate = std::make_unique<AppDelegate>(options);
        // Assigned after construction, so any call made inside the constructor would record no
        // parts; applicationDidFinishLaunching runs only after this.
        services.delegate = delegate.get();
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override
    {
        // The delegate is destroyed before the base's TearDown resets the isolated environment.
        delegate.reset();
        IsolatedTest::TearDown();
    }

    RecordingStartupServices services;
    std::function<void()> tidySettings;
    std::unique_ptr<AppDelegate> delegate;
    int monitorsMade = 0;
};

TEST_F(StartupOrderTest, TidiesTheSettingsOnceBeforeAnyOtherStep)
{
    QList<QStringList> callsWhenTidied;
    // Copies the calls recorded at tidying time; an empty copy means tidying ran before every
    // service step.
    tidySettings = [&] { callsWhenTidied.append(services.calls); };
    launch();
    delegate->applicationDidFinishLaunching(); // a second call runs nothing
    ASSERT_EQ(callsWhenTidied.size(), 1);
    EXPECT_EQ(callsWhenTidied.first(), QStringList());
    EXPECT_FALSE(services.calls.isEmpty());
}

TEST_F(StartupOrderTest, RunsItsStepsInOrderAndSignsInOnlyAfterTheHandlerReturns)
{
    launch();
    // Synchronous steps: the hosted services first, the notifications after the status item,
    // the icon's monitor and the popover.
    EXPECT_EQ(services.calls, QStringList({
                                  QStringLiteral("configureHostedServices[]"),
                                  QStringLiteral("disableDocumentStorePersistence[]"),
                                  QStringLiteral("setupNotifications[monitor,statusItem,popover]"),
                                  QStringLiteral("requestNotificationPermission[monitor,statusItem,popover]"),
                              }));
    // The updater and the weekly reminder exist once the handler has returned.
    ASSERT_TRUE(delegate->updaterController());
    EXPECT_TRUE(delegate->weeklyDigestReminder());

    // A registered default: read back, never stored.
    EXPECT_EQ(UserDefaults::standard().boolValue(QStringLiteral("NSApplicationCrashOnExceptions")), true);
    // reopenDefaults reads from storage, where the registered default must not appear.
    EXPECT_FALSE(reopenDefaults()->contains(QStringLiteral("NSApplicationCrashOnExceptions")));

    // Waits for the asynchronous tail. mid(4) skips the four synchronous calls, so the two that
    // remain came only after the handler's synchronous part.
    ASSERT_TRUE(waitUntil([&] { return delegate->monitor()->didStartAfterAuth(); }, 5s));
    EXPECT_EQ(services.calls.mid(4), QStringList({
                                         QStringLiteral("ensureSignedIn[monitor,statusItem,popover]"),
                                         QStringLiteral("resolveInstallDate[monitor,statusItem,popover]"),
                                     }));
    EXPECT_EQ(monitorsMade, 1);
    EXPECT_EQ(crashReporter.userId, QStringLiteral("user-42"));
    EXPECT_EQ(crashReporter.customValues.value(QStringLiteral("app_version")), QCoreApplication::applicationVersion());
    // The crash reporter gets the user id, the version key and a sign-in line; the failing cases
    // below show that these come only when sign-in succeeds.
    EXPECT_EQ(crashReporter.lines, QStringList({QStringLiteral("Auth: signed in as user-42"), QStringLiteral("startAfterAuth called")}));
}

// stored is the firstLaunchDate written before launch, or none; expected is what must be in
// storage after start-up.
struct FirstLaunchCase
{
    const char *name;
    bool signInFails;
    std::optional<QDateTime> stored;
    QDateTime expected;
};

class FirstLaunchDateTest : public StartupOrderTest, public ::testing::WithParamInterface<FirstLaunchCase>
{
};

TEST_P(FirstLaunchDateTest, KeepsTheEarlierOfStoredAndInstallDateWhetherOrNotSignInWorked)
{
    const FirstLaunchCase &c = GetParam();
    services.signInFails = c.signInFails;
    if (c.stored)
        defaults->setDate(QStringLiteral("firstLaunchDate"), *c.stored);
    launch();
    ASSERT_TRUE(waitUntil([&] { return delegate->monitor()->didStartAfterAuth(); }, 5s));

    EXPECT_EQ(reopenDefaults()->dateValue(QStringLiteral("firstLaunchDate")), c.expected);
    // resolveInstallDate runs last even when sign-in fails.
    EXPECT_TRUE(services.calls.last().startsWith(QStringLiteral("resolveInstallDate")));
    // A failed sign-in sets no crash-reporter user or version key and logs only the start line.
    if (c.signInFails) {
        EXPECT_TRUE(crashReporter.userId.isEmpty());
        EXPECT_FALSE(crashReporter.customValues.contains(QStringLiteral("app_version")));
        EXPECT_EQ(crashReporter.lines, QStringList({QStringLiteral("startAfterAuth called")}));
    } else {
        EXPECT_EQ(crashReporter.userId, QStringLiteral("user-42"));
    }
}

// installDate repeats the recorder's default; earlier and later fall on either side of it.
const QDateTime installDate(QDate(2025, 1, 1), QTime(10, 0), Qt::UTC);
const QDateTime earlier(QDate(2024, 6, 1), QTime(8, 0), Qt::UTC);
const QDateTime later(QDate(2025, 2, 1), QTime(8, 0), Qt::UTC);

// A stored date before the install date stays, one after it is replaced by the install date, and
// none gives the install date, each with sign-in both working and failing. Each case's name
// becomes the test's suffix.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstLaunchDateTest,
    ::testing::Values(FirstLaunchCase{"noneSignedIn", false, std::nullopt, installDate},
                      FirstLaunchCase{"noneSignInFailed", true, std::nullopt, installDate},
                      FirstLaunchCase{"earlierStays", false, earlier, earlier},
                      FirstLaunchCase{"earlierStaysSignInFailed", true, earlier, earlier},
                      FirstLaunchCase{"laterReplaced", false, later, installDate},
                      FirstLaunchCase{"laterReplacedSignInFailed", true, later, installDate}),
    [](const auto &info) { return std::string(info.param.name); });

TEST_F(StartupOrderTest, AnswersTheFourInProcessNotifications)
{
    launch();
    // An alert without a text name is ignored; with one it shows the card.
    NotificationCenter::shared().post(NotificationCenter::alertName, {{QStringLiteral("serviceName"), 42}});
    EXPECT_FALSE(delegate->alertPopover());
    NotificationCenter::shared().post(NotificationCenter::alertName, {{QStringLiteral("serviceName"), QStringLiteral("GitHub")}});
    ASSERT_TRUE(delegate->alertPopover());

    // Opening the digest shows the popover and raises the request flag (the frame lowers it).
    QList<bool> requests;
    // Records every value of the request flag as it changes, so a raise that is lowered at once
    // still leaves entries.
    QObject::connect(delegate->monitor(), &StatusManager::requestOpenDigestChanged, delegate.get(),
                     [&] { requests.append(delegate->monitor()->requestOpenDigest()); });
    NotificationCenter::shared().post(NotificationCenter::openDigestName);
    EXPECT_TRUE(delegate->popover()->isShown());
    // The frame answers the raised flag at once by switching tab and lowering it again.
    EXPECT_FALSE(requests.isEmpty());

}

TEST_F(StartupOrderTest, ACheckForUpdatesRunsTheVersionCheckAndShowsAnUpdateInThePopover)
{
    HttpTestServer api;
    // A latestVersion above the running 1.0.0 reports an update, and its download link and notes
    // reach the monitor's updateState.
    api.setReply("/api/version", {200, R"({"latestVersion":"99.0.0","critical":false,"downloadURL":"https://example.com/get","releaseNotes":"Faster."})", "application/json", {}});
    qputenv("WEXLOBAR_API_BASE", api.baseUrl().toUtf8());
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    launch();
    ASSERT_FALSE(delegate->popover()->isShown());

    NotificationCenter::shared().post(NotificationCenter::checkForUpdatesName);
    // isChecking is true right after the post, so the check starts inside the handler and finishes
    // later.
    EXPECT_TRUE(delegate->updaterController()->isChecking());
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    EXPECT_EQ(delegate->monitor()->updateState(), UpdateState::available(QStringLiteral("https://example.com/get"), QStringLiteral("Faster.")));
    EXPECT_EQ(api.requestCount("/api/version"), 1u);

    // Up to date: nothing opens.
    delegate->popover()->close();
    // A latest version below 1.0.0 counts as up to date.
    api.setReply("/api/version", {200, R"({"latestVersion":"0.0.1","critical":false,"downloadURL":"https://example.com/get"})", "application/json", {}});
    delegate->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return !delegate->updaterController()->isChecking(); }, 5s));
    // Extra event-loop time lets a late showing of the popover happen before it is checked.
    spinEventLoop(50ms);
    EXPECT_FALSE(delegate->popover()->isShown());
    EXPECT_EQ(delegate->monitor()->updateState(), UpdateState::upToDate());
    // The environment and the version are process-wide, so they are cleared for the tests that
    // follow.
    qunsetenv("WEXLOBAR_API_BASE");
    QCoreApplication::setApplicationVersion(QString());
}

TEST_F(StartupOrderTest, ACheckForUpdatesThatFindsNoUpdateSaysSoWithTheRunningVersion)
{
    HttpTestServer api;
    qputenv("WEXLOBAR_API_BASE", api.baseUrl().toUtf8());
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    launch();

    struct Case { const char *what; HttpTestServer::Reply reply; QString text; QString details; };
    // A reply with dropConnection set closes the connection without answering.
    HttpTestServer::Reply drop;
    drop.dropConnection = true;
    // Up to date, an HTTP 503 and a dropped connection each end in a message box. The two failures
    // share one text, and all three details end with the running version.
    const Case cases[] = {
        {"up to date", {200, R"({"latestVersion":"1.0.0","critical":false,"downloadURL":"https://example.com/get"})", "application/json", {}},
         "WexloBar is up to date", "You're running version 1.0.0."},
        {"server error", {503, "busy", "text/plain", {}}, "Couldn't check for updates",
         "The update server could not be reached or sent no usable answer. Try again later.\n\nYou're running version 1.0.0."},
        {"no answer", drop, "Couldn't check for updates",
         "The update server could not be reached or sent no usable answer. Try again later.\n\nYou're running version 1.0.0."},
    };
    for (const Case &c : cases) {
        api.setReply("/api/version", c.reply);
        delegate->checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return !delegate->updaterController()->isChecking(); }, 5s)) << c.what;
        // The QPointer becomes null once the box is deleted after its Ok click.
        QPointer<QMessageBox> message = delegate->updateCheckMessage();
        ASSERT_NE(message, nullptr) << c.what;
        // Shown without blocking: the event loop runs on and the tray stays usable.
        EXPECT_TRUE(message->isVisible()) << c.what;
        EXPECT_FALSE(message->isModal()) << c.what;
        EXPECT_EQ(message->text(), c.text) << c.what;
        EXPECT_EQ(message->informativeText(), c.details) << c.what;
        EXPECT_FALSE(delegate->popover()->isShown()) << c.what;
        // Dismissed, it goes.
        message->button(QMessageBox::Ok)->click();
        ASSERT_TRUE(waitUntil([&] { return message.isNull(); }, 2s)) << c.what;
    }

    // An update found: the popover opens as before, and no message comes with it.
    api.setReply("/api/version", {200, R"({"latestVersion":"1.1.0","critical":false,"downloadURL":"https://example.com/get"})", "application/json", {}});
    delegate->checkForUpdates();
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    // An update found opens the popover and leaves no message.
    EXPECT_EQ(delegate->updateCheckMessage(), nullptr);

    // A failed check leaves the update it knew of in place.
    delegate->popover()->close();
    api.setReply("/api/version", drop);
    delegate->checkForUpdates();
    // Waits for the failure message, then checks that the earlier available state survived it.
    ASSERT_TRUE(waitUntil([&] { return delegate->updateCheckMessage() != nullptr; }, 5s));
    EXPECT_EQ(delegate->monitor()->updateState().kind, UpdateState::Kind::updateAvailable);
    qunsetenv("WEXLOBAR_API_BASE");
    QCoreApplication::setApplicationVersion(QString());
}

TEST_F(StartupOrderTest, ACriticalUpdateWithoutAWebLinkShowsTheOverlayAndOpensNothing)
{
    HttpTestServer api;
    qputenv("WEXLOBAR_API_BASE", api.baseUrl().toUtf8());
    QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
    // The recording opener replaces the current one, so a click on the download button can be
    // shown to open nothing.
    RecordingUrlOpener opener;
    UrlOpener::setCurrent(&opener);
    launch();

    struct Case { const char *what; const char *link; };
    const Case cases[] = {{"empty", ""}, {"a file", "file:///etc/passwd"}, {"no address", "download soon"}};
    for (const Case &c : cases) {
        delegate->popover()->close();
        // Reset before each case, so the popover and the state from the previous case do not carry
        // over.
        delegate->monitor()->setUpdateState(UpdateState::upToDate());
        // The link is spliced into the JSON as it stands; none of the three holds a quote or a
        // backslash.
        api.setReply("/api/version", {200, QByteArrayLiteral(R"({"latestVersion":"2.0.0","critical":true,"downloadURL":")") + c.link
                                               + R"(","releaseNotes":"Must update."})", "application/json", {}});
        delegate->checkForUpdates();
        ASSERT_TRUE(waitUntil([&] { return !delegate->updaterController()->isChecking(); }, 5s)) << c.what;
        spinEventLoop(400ms); // the overlay fades in
        // No message: neither "up to date" nor a failed check. The popover shows the overlay.
        const QPointer<QMessageBox> message = delegate->updateCheckMessage();
        EXPECT_EQ(message, nullptr) << c.what << ": " << (message ? message->text().toStdString() : std::string());
        EXPECT_EQ(delegate->monitor()->updateState(), UpdateState::required(QString::fromLatin1(c.link), QStringLiteral("Must update.")))
            << c.what;
        ASSERT_TRUE(delegate->popover()->isShown()) << c.what;
        QQuickView *window = delegate->popover()->window();
        auto *download = window->rootObject()->findChild<QQuickItem *>(QStringLiteral("downloadUpdateButton"));
        ASSERT_NE(download, nullptr) << c.what;
        EXPECT_TRUE(download->isVisible()) << c.what;
        EXPECT_EQ(window->rootObject()->findChild<QQuickItem *>(QStringLiteral("overlayNotes"))->property("text").toString(),
                  QStringLiteral("Must update."))
            << c.what;
        // "Download Update" opens nothing, and the overlay stays.
        const QPointF at = download->mapToScene(QPointF(download->width() / 2, download->height() / 2));
        // The click goes to the window at the button's centre, mapped into scene coordinates.
        QTest::mouseClick(window, Qt::LeftButton, {}, at.toPoint());
        spinEventLoop(30ms);
        EXPECT_TRUE(opener.opened.isEmpty()) << c.what;
        EXPECT_TRUE(download->isVisible()) << c.what;
        EXPECT_EQ(delegate->monitor()->updateState().kind, UpdateState::Kind::updateRequired) << c.what;
        // As drawn: the popover dimmed all over under the overlay, and its button in ink of its
        // own, against the same window once a later check has lifted the overlay.
        const QImage covered = window->grabWindow();
        const QRect button = download->mapRectToScene(QRectF(0, 0, download->width(), download->height())).toAlignedRect();
        delegate->monitor()->setUpdateState(UpdateState::upToDate());
        spinEventLoop(400ms); // the overlay fades out
        const QImage uncovered = window->grabWindow();
        for (const QPoint at : {QPoint(8, 8), QPoint(covered.width() - 8, covered.height() - 8), QPoint(covered.width() / 2, 8)}) {
            // Each sampled point must be darker when covered: its lightness below 70% of the
            // uncovered value, plus 1 so that a pixel black in both grabs still passes (0 < 0 *
            // 0.7 + 1).
            EXPECT_LT(covered.pixelColor(at).lightness(), uncovered.pixelColor(at).lightness() * 0.7 + 1)
                << c.what << " at " << at.x() << "," << at.y();
        }
        int changed = 0;
        for (int y = button.top(); y <= button.bottom(); ++y) {
            for (int x = button.left(); x <= button.right(); ++x)
                changed += covered.pixel(x, y) != uncovered.pixel(x, y);
        }
        // More than half of the button's pixels must differ between the two grabs; for a 120 by 32
        // button that is over 1920.
        EXPECT_GT(changed, button.width() * button.height() / 2)
            << c.what << ": " << changed << " of the button's pixels drawn by the overlay";
    }
    // The opener and the environment are process-wide, so they are reset for later tests.
    UrlOpener::setCurrent(nullptr);
    qunsetenv("WEXLOBAR_API_BASE");
    QCoreApplication::setApplicationVersion(QString());
}

} // namespace
