// The Settings tab on a real desktop (scripts/desktop-runner.sh): the application's own
// start-up against the local stand-in, a tray host, dunst, and xdotool for the clicks and keys.
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/PostgresTestServer.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"
#include "WexloBar/settings/ServiceRequestSubmitter.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/HostedStartupServices.h"
#include "WexloBar/shell/PopoverWindow.h"

#include <QClipboard>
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
    // dunstctl history prints JSON whose "data" member is an array of groups, each an array of
    // notifications; every field of a notification is an object carrying its value under "data",
    // hence the doubled lookups below.
    const QJsonDocument history = QJsonDocument::fromJson(runProgram(QStringLiteral("dunstctl"), {QStringLiteral("history")}).toUtf8());
    QStringList bodies;
    for (const QJsonValue &group : history.object().value(QStringLiteral("data")).toArray()) {
        for (const QJsonValue &entry : group.toArray()) {
            const QJsonObject n = entry.toObject();
            if (n.value(QStringLiteral("summary")).toObject().value(QStringLiteral("data")).toString() == QStringLiteral("Service Added"))
                bodies.append(n.value(QStringLiteral("body")).toObject().value(QStringLiteral("data")).toString());
        }
    }
    // The bodies come in the order the history lists them; output that does not parse as JSON
    // yields an empty object and so an empty list.
    return bodies;
}

// Each test begins with the local server running and the application launched through its real
// start-up path on the file store; TearDown undoes this in reverse order.
class SettingsDesktopTest : public DesktopTest
{
protected:
    void SetUp() override
    {
        DesktopTest::SetUp();
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            GTEST_SKIP() << "needs a display with a tray (scripts/desktop-runner.sh)";
        // Started before launch so that the application's first requests find it listening.
        ASSERT_TRUE(standin.start());
        skipReviewPrompt(*defaults);
        launch();
    }
    void TearDown() override
    {
        // Quitting comes first so the application is gone before its document store is unset and
        // destroyed; the store is unset before the reset so HostedServices never points at a
        // deleted object.
        quit();
        HostedServices::setDocumentStore(nullptr);
        shared.reset();
        standin.stop();
        DesktopTest::TearDown();
    }

    // Where the copy keeps its records from its next launch on: the embedded file, or a fresh
    // database of the tests' PostgreSQL server.
    enum class Store { file, server };
    // Acts only on the next launch, so callers quit first. Each server choice creates a new
    // database, so every pass starts with no documents; the file choice leaves no shared store,
    // and storedDocuments then reads the embedded SQLite file.
    void useStore(Store store)
    {
        HostedServices::setDocumentStore(nullptr);
        shared.reset();
        if (store == Store::server) {
            database = PostgresTestServer::instance().createDatabase();
            shared = std::make_unique<PostgresDocumentStore>(PostgresTestServer::instance().appUriWithPassword(database));
            HostedServices::setDocumentStore(shared.get());
        }
    }
    // The documents of a collection as the store holds them, read past the application.
    QList<QJsonObject> storedDocuments(const QString &collection)
    {
        // One statement serves both stores: the server helper gets it with a closing semicolon,
        // and the file goes through sqlite3. Each output line is one document's JSON; empty lines
        // are skipped so a trailing newline adds no empty document.
        const QString select = QStringLiteral("SELECT data FROM documents WHERE collection = '%1'").arg(collection);
        const QString rows = shared ? PostgresTestServer::instance().sql(database, select + QLatin1Char(';')) : sqlite(select);
        QList<QJsonObject> documents;
        for (const QString &row : rows.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            documents.append(QJsonDocument::fromJson(row.toUtf8()).object());
        return documents;
    }

    // Starts the application as a launch does, on the same folders.
    void launch()
    {
        AppDelegate::Options options;
        options.services = &services;
        delegate = std::make_unique<AppDelegate>(options);
        delegate->applicationDidFinishLaunching();
        // A non-empty geometry means the tray host has taken the icon; later clicks aim at its
        // centre.
        ASSERT_TRUE(waitUntil([&] { return !delegate->statusItem()->geometry().isEmpty(); }, 10s))
            << "the tray never showed the icon";
        ASSERT_TRUE(waitUntil([&] { return delegate->monitor()->didStartAfterAuth(); }, 10s));
        spinEventLoop(500ms);
    }
    void quit()
    {
        // Returns at once when there is no delegate, so TearDown can follow a test that has
        // already quit.
        if (!delegate)
            return;
        StatusManager *m = delegate->monitor();
        // Gives a running refresh up to 5 s to end before the delegate is destroyed; the outcome
        // is ignored, so a refresh still running after that is torn down with it.
        waitUntil([m] { return !m->isRefreshing(); }, 5s);
        delegate.reset();
        spinEventLoop(200ms);
    }

    void openSettings()
    {
        // The icon click toggles the popover, so this expects it closed; Settings is then reached
        // through its sidebar button, as a user would reach it.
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
    // Runs the sqlite3 tool on the embedded store file and returns its output: one row per line,
    // with columns joined by "|", as the request check below reads "Datadog|pending".
    QString sqlite(const QString &statement) const
    {
        return runProgram(QStringLiteral("sqlite3"), {dataDir() + QStringLiteral("/documents.sqlite"), statement});
    }

    // Wheels the Settings tab until the item is whole in its view.
    void scrollIntoView(QQuickItem *item)
    {
        QQuickItem *scroll = find(QStringLiteral("settingsScroll"));
        ASSERT_TRUE(item && scroll);
        // At most 30 wheel clicks; each turn first checks whether the item already lies wholly
        // between the view's top and bottom.
        for (int turn = 0; turn < 30; ++turn) {
            const QRectF at = item->mapRectToItem(scroll, item->boundingRect());
            if (at.top() >= 0 && at.bottom() <= scroll->height()) {
                // Until the view has come to rest: a click lands where the item is then.
                QPointF last = at.topLeft();
                // Up to 20 checks 100 ms apart, returning as soon as two in a row agree; after 2 s
                // it returns anyway.
                for (int rest = 0; rest < 20; ++rest) {
                    spinEventLoop(100ms);
                    const QPointF now = item->mapRectToItem(scroll, item->boundingRect()).topLeft();
                    if (now == last)
                        return;
                    last = now;
                }
                return;
            }
            // Button 4 wheels up when the item is above the view (its top negative, say −120), and
            // button 5 wheels down when it is below.
            clickAt(centreOnScreen(scroll), at.top() < 0 ? 4 : 5);
            spinEventLoop(100ms);
        }
        FAIL() << "could not scroll to " << item->objectName().toStdString();
    }

    // A text pasted into a field with Ctrl+V, the field clicked first.
    struct Paste
    {
        // anotherProgram pastes the bytes through xclip and ignores the text; thisApplication sets
        // the text on Qt's clipboard and ignores the bytes.
        enum From { anotherProgram, thisApplication };
        From from;
        // What the clipboard holds, as UTF-8 bytes (another program) or as Qt's text.
        QByteArray bytes;
        QString text;
    };
    void pasteInto(QQuickItem *field, const Paste &paste)
    {
        ASSERT_NE(field, nullptr);
        if (paste.from == Paste::anotherProgram) {
            // xclip keeps the clipboard from a process of its own, as a program copied from does.
            QProcess xclip;
            xclip.start(QStringLiteral("xclip"), {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-in")});
            ASSERT_TRUE(xclip.waitForStarted(5000)) << "no xclip (scripts/install-deps.sh installs it)";
            xclip.write(paste.bytes);
            // Closing its input tells xclip the text is complete; without this, the wait for it to
            // finish would run out.
            xclip.closeWriteChannel();
            ASSERT_TRUE(xclip.waitForFinished(5000));
            // Checked before pasting, so a failure here points at the clipboard rather than the
            // field; QString::fromUtf8 of the whole array keeps any NUL inside it.
            ASSERT_EQ(clipboardText(), QString::fromUtf8(paste.bytes)) << "the clipboard did not take the text";
        } else {
            QGuiApplication::clipboard()->setText(paste.text);
        }
        // The click gives the field the focus, so the Ctrl+V that xdotool sends lands in it.
        click(field);
        xdotool({QStringLiteral("key"), QStringLiteral("ctrl+v")});
        spinEventLoop(300ms);
    }

    // Set only while the server store is in use; storedDocuments reads the server when this is set
    // and the SQLite file when it is null.
    std::unique_ptr<PostgresDocumentStore> shared;
    QString database;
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
    // Typed at 30 ms per key; the wait below checks that the field holds the whole name before the
    // screenshot and the submit.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("30"), QStringLiteral("Datadog")});
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == QStringLiteral("Datadog"); }, 5s));
    saveScreenshot(QStringLiteral("settings-request-sheet"));
    click(find(QStringLiteral("sheetSubmitButton")));

    // The confirmation shows for 1.2 s, then the sheet closes and the card lists the request.
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("sheetStatusText")) != nullptr; }, 5s));
    EXPECT_EQ(find(QStringLiteral("sheetStatusText"))->property("text").toString(), QStringLiteral("Request submitted — thanks!"));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("serviceNameField")) == nullptr; }, 5s));
    QQuickItem *card = nullptr;
    // card is set inside the condition, so it is the item found at the moment both the card and
    // its badge exist.
    ASSERT_TRUE(waitUntil([&] { return (card = find(QStringLiteral("myRequestsCard"))) && find(QStringLiteral("requestBadge")); }, 5s));
    EXPECT_EQ(find(QStringLiteral("requestName"))->property("text").toString(), QStringLiteral("Datadog"));
    EXPECT_EQ(find(QStringLiteral("requestBadge"))->property("label").toString(), QStringLiteral("Pending"));
    saveScreenshot(QStringLiteral("settings-request-listed"));

    // Read from the file past the application: sqlite3 prints one row per request, so with one
    // request the trimmed output is the single line "Datadog|pending".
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
    // The history keeps the notifications of both runs, so a single body after the second relaunch
    // and 2 s shows that the second launch announced nothing.
    EXPECT_EQ(serviceAddedBodies(), QStringList{QStringLiteral("Datadog has been added to WexloBar.")});
}

TEST_F(SettingsDesktopTest, TheWebhookTestReachesALocalReceiverAndTheIntervalIsStored)
{
    // Every path gets an empty 204 reply through the fallback, so the webhook test sees success.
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
    // Typed at 20 ms per key; the 10 s wait allows for a long local address.
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), address});
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == address; }, 10s));
    click(find(QStringLiteral("webhookSaveButton")));
    ASSERT_TRUE(waitUntil([&] { return delegate->monitor()->webhookURL() == address; }, 5s));
    closeNotifications(); // one shown since the launch would take the click
    click(waitFor(QStringLiteral("webhookTestButton")));
    QQuickItem *outcome = nullptr;
    // The outcome is kept apart from the assertion so that a screenshot can be taken before the
    // test stops.
    const bool shown = waitUntil([&] { return (outcome = find(QStringLiteral("webhookTestOutcome"))) != nullptr; }, 10s);
    if (!shown)
        saveScreenshot(QStringLiteral("settings-webhook-no-outcome"));
    ASSERT_TRUE(shown) << "the receiver had " << receiver.requestCount("/hook") << " request(s)";
    EXPECT_EQ(outcome->property("text").toString(), QStringLiteral("✓ Sent — check your endpoint (includes aiSummary field)"));
    EXPECT_EQ(outcome->property("color").value<QColor>(), QColor("#30d158"));
    saveScreenshot(QStringLiteral("settings-webhook-sent"));
    // Exactly one request reached /hook, so the test button sent once.
    ASSERT_EQ(receiver.requestCount("/hook"), 1u);
    EXPECT_EQ(receiver.requests().front().method, "POST");

    // "2 minutes" from the interval's menu, stored in the settings file.
    closeNotifications();
    click(find(QStringLiteral("refreshIntervalPicker")));
    QQuickItem *twoMinutes = waitFor(QStringLiteral("option:2 minutes"));
    ASSERT_NE(twoMinutes, nullptr) << "the interval's menu did not open";
    // Lets the menu finish opening so the click lands on the option where it rests.
    spinEventLoop(300ms);
    click(twoMinutes);
    ASSERT_TRUE(waitUntil([&] { return delegate->monitor()->refreshInterval() == RefreshInterval::twoMinutes; }, 5s));
    // Read back twice: through a freshly opened settings object and as the raw text of
    // defaults.json, where the value appears quoted.
    EXPECT_EQ(reopenDefaults()->stringValue(SettingsKeys::refreshInterval), QStringLiteral("2m"));
    QFile file(configDir() + QStringLiteral("/defaults.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_TRUE(file.readAll().contains("\"2m\""));
    saveScreenshot(QStringLiteral("settings-interval"));
}

// Text pasted with a NUL or half a surrogate pair in it: each field shows the text without it at
// once, and that is what the store keeps, the file and the server alike (the server refuses
// the other).
TEST_F(SettingsDesktopTest, PastedReviewAndRequestTextLandsAsTheFieldsShowIt)
{
    // 0xD800 is a high surrogate; with no low surrogate after it, it is half a pair.
    const QChar loneHalf(0xD800);
    const Paste name{Paste::thisApplication, {}, QStringLiteral("Ada") + loneHalf + QStringLiteral(" Lovelace")};
    // The explicit length keeps the NUL and what follows it: "Great" (5) + NUL (1) + " app, " (6)
    // = 12 bytes, then "thanks"; the field should show "Great app, thanks".
    const Paste comment{Paste::anotherProgram, QByteArray("Great\0 app, ", 12) + QByteArray("thanks"), {}};
    const Paste serviceName{Paste::anotherProgram, QByteArray("Data\0dog", 8), {}};
    // A lone low surrogate at the end; the four pastes cover both kinds of stray character from
    // both clipboard sources.
    const Paste statusPage{Paste::thisApplication, {}, QStringLiteral("https://status.datadoghq.com/") + QChar(0xDC00)};

    // The whole flow runs once per store; each pass relaunches on its store, so the checks read
    // what that store kept.
    for (const Store store : {Store::file, Store::server}) {
        SCOPED_TRACE(store == Store::file ? "the embedded file" : "the shared server");
        // SetUp launched on the file store and useStore acts only on the next launch, so the
        // running copy is quit first.
        quit();
        useStore(store);
        // Without this, the second pass's request would follow the first within the same day.
        defaults->remove(ServiceRequestSubmitter::lastRequestKey); // one request a day
        launch();
        closeNotifications();
        openSettings();

        // The review card, from "Leave a Review".
        QQuickItem *leaveReview = waitFor(QStringLiteral("leaveReviewButton"));
        // Scrolled into view first, because a click aimed at an item outside the view's visible
        // part would miss it.
        scrollIntoView(leaveReview);
        click(leaveReview);
        QQuickItem *star = waitFor(QStringLiteral("star4"));
        saveScreenshot(QStringLiteral("settings-review-card"));
        ASSERT_NE(star, nullptr) << "no review card";
        // The fourth star, matched by the stored rating of 4 below.
        click(star);
        QQuickItem *nameField = waitFor(QStringLiteral("reviewName"));
        ASSERT_NE(nameField, nullptr) << "no name field after a star";
        pasteInto(nameField, name);
        // The lone half is already gone from the field, before any submit.
        EXPECT_TRUE(waitUntil([&] { return nameField->property("text").toString() == QStringLiteral("Ada Lovelace"); }, 3s))
            << nameField->property("text").toString().toStdString();
        QQuickItem *commentField = waitFor(QStringLiteral("reviewComment"));
        ASSERT_NE(commentField, nullptr);
        pasteInto(commentField, comment);
        EXPECT_TRUE(waitUntil([&] { return commentField->property("text").toString() == QStringLiteral("Great app, thanks"); }, 3s))
            << commentField->property("text").toString().toStdString();
        saveScreenshot(QStringLiteral("settings-review-pasted"));
        click(find(QStringLiteral("submitReviewButton")));
        ASSERT_NE(waitFor(QStringLiteral("thanksTitle")), nullptr) << "no thanks";
        // Exactly one review: the file has none before the first pass, and the second pass writes
        // to a database created for it.
        const QList<QJsonObject> reviews = storedDocuments(QStringLiteral("reviews"));
        ASSERT_EQ(reviews.size(), 1) << "the review was not stored";
        EXPECT_EQ(reviews[0].value(QStringLiteral("username")).toString(), QStringLiteral("Ada Lovelace"));
        EXPECT_EQ(reviews[0].value(QStringLiteral("comment")).toString(), QStringLiteral("Great app, thanks"));
        EXPECT_EQ(reviews[0].value(QStringLiteral("rating")).toInt(), 4);
        click(find(QStringLiteral("reviewDoneButton")));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("reviewCard")) == nullptr; }, 3s));

        // The request sheet.
        QQuickItem *newRequest = waitFor(QStringLiteral("newRequestButton"));
        scrollIntoView(newRequest);
        click(newRequest);
        QQuickItem *serviceField = waitFor(QStringLiteral("serviceNameField"));
        ASSERT_NE(serviceField, nullptr) << "the request sheet did not open";
        pasteInto(serviceField, serviceName);
        EXPECT_TRUE(waitUntil([&] { return serviceField->property("text").toString() == QStringLiteral("Datadog"); }, 3s))
            << serviceField->property("text").toString().toStdString();
        QQuickItem *urlField = waitFor(QStringLiteral("statusPageURLField"));
        ASSERT_NE(urlField, nullptr);
        pasteInto(urlField, statusPage);
        EXPECT_TRUE(waitUntil([&] { return urlField->property("text").toString() == QStringLiteral("https://status.datadoghq.com/"); }, 3s))
            << urlField->property("text").toString().toStdString();
        click(find(QStringLiteral("sheetSubmitButton")));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("sheetStatusText")) != nullptr; }, 5s));
        EXPECT_EQ(find(QStringLiteral("sheetStatusText"))->property("text").toString(), QStringLiteral("Request submitted — thanks!"));
        saveScreenshot(QStringLiteral("settings-request-pasted"));
        // One request per pass, for the same reason as the single review.
        const QList<QJsonObject> requests = storedDocuments(QStringLiteral("user_requests"));
        ASSERT_EQ(requests.size(), 1) << "the request was not stored";
        EXPECT_EQ(requests[0].value(QStringLiteral("serviceName")).toString(), QStringLiteral("Datadog"));
        EXPECT_EQ(requests[0].value(QStringLiteral("statusPageURL")).toString(), QStringLiteral("https://status.datadoghq.com/"));
        ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("serviceNameField")) == nullptr; }, 5s));
        closePopover();
    }
}

TEST_F(SettingsDesktopTest, APastedWebhookAddressIsSavedAsTheFieldShowsIt)
{
    HttpTestServer receiver;
    const QString address = receiver.url(QStringLiteral("/hook"));
    openSettings();
    QQuickItem *field = waitFor(QStringLiteral("webhookAddressField"));
    ASSERT_NE(field, nullptr);
    // Inside the text: the clipboard's reader drops a NUL at its end by itself.
    QByteArray pasted = address.toUtf8();
    // Two bytes before the end, so ".../hook" becomes ".../ho", NUL, "ok".
    pasted.insert(pasted.size() - 2, '\0');
    pasteInto(field, {Paste::anotherProgram, pasted, {}});
    EXPECT_TRUE(waitUntil([&] { return field->property("text").toString() == address; }, 3s)) << field->property("text").toString().toStdString();
    click(find(QStringLiteral("webhookSaveButton")));
    // Waiting on the prefix ends the wait even if extra characters were saved, so the exact
    // comparison below can report them.
    ASSERT_TRUE(waitUntil([&] { return delegate->monitor()->webhookURL().startsWith(address); }, 5s));
    EXPECT_EQ(delegate->monitor()->webhookURL(), address);
    // The saved settings hold the same address, without the NUL.
    EXPECT_EQ(reopenDefaults()->stringValue(SettingsKeys::webhookURL), address);
}

} // namespace
