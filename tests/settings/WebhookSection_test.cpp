// The webhook card of the Settings tab in a real QML engine, against a real local receiver.
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/StatusManagerTestAccess.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/engine/WebhookSender.h"
#include "WexloBar/platform/store/DocumentJson.h"
#include "WexloBar/settings/WebhookSectionController.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

using namespace std::chrono_literals;

namespace {

using TestState = WebhookSectionController::TestState;

// The exact success text the outcome line shows after a test post succeeds. Both the direct-post
// and the redirect cases compare against it.
const QString okLine = QStringLiteral("✓ Sent — check your endpoint (includes aiSummary field)");

// Loads the Settings view through the inherited harness and drives the webhook card by object
// names, with a local HTTP receiver as the endpoint. Helpers read state from three places: the
// controller (`section()`), the QML items, or the stored defaults.
class WebhookSectionTest : public SettingsTest
{
protected:
    void SetUp() override
    {
        // Base setup runs first, so the harness, defaults and clock exist before any helper uses
        // them.
        SettingsTest::SetUp();
        // Any path without its own reply answers 204, so a test post succeeds unless a test sets
        // another reply.
        receiver.setFallback(reply(204));
    }

    // `delay` holds the answer back, which lets a test watch the card while it is still sending.
    static HttpTestServer::Reply reply(int status, std::chrono::milliseconds delay = 0ms)
    {
        HttpTestServer::Reply r;
        r.status = status;
        r.delay = delay;
        return r;
    }

    QQuickItem *loadCard()
    {
        QQuickItem *root = loadSettings(QSize(310, 1400));
        // Lets the first layout pass run before tests look up items or read their geometry.
        views().settle(20ms);
        return root;
    }
    WebhookSectionController *section() const
    {
        // The controller is not found by name. It is read from the card's `section` property and
        // cast, so this yields null if that property holds another type.
        return qobject_cast<WebhookSectionController *>(
            harness->item(QStringLiteral("webhookCard"))->property("section").value<QObject *>());
    }
    bool visible(const char *name) const
    {
        // A name with no item counts as hidden rather than failing, so hidden-row checks also pass
        // when a row is not created at all.
        QQuickItem *item = harness->findItem(QString::fromLatin1(name));
        return item && item->isVisible();
    }
    // Types into the address field as the user does: it takes the focus, then the keys.
    void typeAddress(const QString &text, bool replace = true)
    {
        QQuickItem *field = harness->item(QStringLiteral("webhookAddressField"));
        views().click(field);
        // With `replace`, `selectAll` after the click makes the typed text overwrite the whole
        // field. Without it, keys land wherever the click put the cursor.
        if (replace)
            QMetaObject::invokeMethod(field, "selectAll");
        // An empty text cannot be typed, so a Backspace clears the selection instead. With
        // `replace` false it would delete only one character.
        if (text.isEmpty())
            views().press(Qt::Key_Backspace);
        else
            views().type(text);
    }
    QString addressText() const { return harness->item(QStringLiteral("webhookAddressField"))->property("text").toString(); }
    bool saveEnabled() const { return harness->item(QStringLiteral("webhookSaveButton"))->isEnabled(); }
    // Saving shows or hides rows; they are placed with the next frame.
    void save()
    {
        views().click(QStringLiteral("webhookSaveButton"));
        views().settle(30ms);
    }
    void saveAddress(const QString &address)
    {
        typeAddress(address);
        save();
        // An ASSERT in a void helper ends only the helper. The calling test goes on after it,
        // though the failure is recorded.
        ASSERT_EQ(harness->monitor().webhookURL(), address);
    }
    QString outcome() const
    {
        QQuickItem *line = harness->findItem(QStringLiteral("webhookTestOutcome"));
        // Gives an empty string when the line is absent or hidden, which is how tests see the
        // three-second reset clear it.
        return line && line->isVisible() ? line->property("text").toString() : QString();
    }
    bool spinning() const { return visible("webhookTestSpinner"); }
    void sendTest() { views().click(QStringLiteral("webhookTestButton")); }
    // Polls up to 5 s for the state to leave Sending, whether it ends in success or Error.
    bool waitForOutcome() { return waitUntil([&] { return section()->testState() != TestState::Sending; }, 5s); }
    QStringList storedFilter() const
    {
        // A missing key gives an empty list. Sorting makes the comparison independent of stored
        // order, e.g. a stored ["Zed","Gone"] reads as {"Gone","Zed"}.
        const std::optional<QByteArray> data = defaults->dataValue(SettingsKeys::webhookServiceFilter);
        QStringList names;
        if (data) {
            for (const QJsonValue &v : QJsonDocument::fromJson(*data).array())
                names.append(v.toString());
        }
        names.sort();
        return names;
    }

    // The Settings tab as the popover builds it: made inside a window already on screen, and
    // made anew at each `built` change to true.
    QQuickItem *loadTabInShownWindow()
    {
        // The Loader is bound to `built`, so flipping that property destroys and recreates the
        // whole tab while the window stays on screen.
        QQuickItem *root = views().loadInline("import QtQuick\nimport WexloBar.Ui\nimport WexloBar.Settings\n"
                                              "Item { id: box; required property StatusManager monitor; property bool built: false\n"
                                              "  Loader { anchors.fill: parent; active: box.built\n"
                                              "    sourceComponent: SettingsView { monitor: box.monitor } } }",
                                              views().withMonitor(), QSize(310, 900));
        // The window settles before the first build, so the tab is created inside an already-shown
        // window rather than loaded with it.
        views().settle(20ms);
        rebuildTab();
        return root;
    }
    void rebuildTab()
    {
        // Setting false and settling first lets the Loader unload the old tab. Setting true while
        // already true would change nothing and build nothing.
        harness->rootObject()->setProperty("built", false);
        views().settle(20ms);
        harness->rootObject()->setProperty("built", true);
        // Gives the new tab time for its layout passes before frames are measured.
        views().settle(50ms);
    }
    QRectF frameOf(QQuickItem *item) const
    {
        // Maps the item's own rectangle into scene coordinates, so rows, list, caption and card
        // compare in one space. A null item gives an empty rectangle instead of a crash.
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())) : QRectF();
    }
    // What the checklist draws: every row at its full height inside the list, the list and the
    // caption under it inside the card, and the list's area not blank on screen. `ticked` are
    // the rows with a tick.
    void expectChecklistDrawn(const QStringList &names, const QStringList &ticked)
    {
        QQuickItem *list = shown(QStringLiteral("webhookChecklist"));
        ASSERT_NE(list, nullptr);
        ASSERT_TRUE(list->isVisible());
        const QRectF card = frameOf(shown(QStringLiteral("webhookCard")));
        const QRectF listFrame = frameOf(list);
        EXPECT_GT(listFrame.width(), 200);
        // The list must sit wholly inside the card. The message prints its top, bottom and the
        // card's bottom to show how far it spills.
        EXPECT_TRUE(card.contains(listFrame)) << listFrame.top() << "-" << listFrame.bottom() << " in " << card.bottom();
        for (const QString &name : names) {
            SCOPED_TRACE(name.toStdString());
            QQuickItem *row = shown(QStringLiteral("webhookService:") + name);
            ASSERT_NE(row, nullptr);
            const QRectF rowFrame = frameOf(row);
            EXPECT_GT(rowFrame.height(), 12);
            // A row squeezed below its natural height by the list's layout fails here, even if it
            // still has some height left.
            EXPECT_EQ(row->height(), row->implicitHeight());
            EXPECT_EQ(rowFrame.width(), listFrame.width());
            EXPECT_TRUE(listFrame.contains(rowFrame)) << rowFrame.top() << "-" << rowFrame.bottom();
            // The tick is read from the box's icon name: the filled check symbol for names in
            // `ticked`, the plain square for all others.
            EXPECT_EQ(row->findChild<QQuickItem *>(QStringLiteral("checkBox"))->property("name").toString(),
                      ticked.contains(name) ? QStringLiteral("checkmark.square.fill") : QStringLiteral("square"));
        }
        QQuickItem *caption = shown(QStringLiteral("webhookCaption"));
        const QRectF captionFrame = frameOf(caption);
        // Caption height at least its content height means its wrapped text is not clipped.
        EXPECT_GE(caption->height(), caption->property("contentHeight").toDouble());
        EXPECT_TRUE(card.contains(captionFrame)) << captionFrame.bottom() << " in " << card.bottom();
        // The caption starts at or below the list's bottom, so the two do not overlap.
        EXPECT_GE(captionFrame.top(), listFrame.bottom());

        // The names and boxes leave ink on the list's fill.
        const QImage image = harness->grab();
        // Frames are in logical units but the grab is in device pixels, so both corner and size
        // are scaled. At ratio 2, a 240-wide list covers 480 image columns. Intersecting with the
        // image keeps `pixelColor` in range.
        const QRect area = QRectF(listFrame.topLeft() * image.devicePixelRatio(), listFrame.size() * image.devicePixelRatio())
                               .toAlignedRect()
                               .intersected(image.rect());
        // The fill colour is sampled 2 pixels inside the left edge at mid height.
        const QColor fill = image.pixelColor(area.left() + 2, area.center().y());
        int ink = 0;
        for (int y = area.top(); y <= area.bottom(); ++y)
            for (int x = area.left(); x <= area.right(); ++x)
                ink += !colorNear(image.pixelColor(x, y), fill, 40);
        // Requires more than 30 differing pixels per listed name, and more than 30 when `names` is
        // empty. Three names need over 90, so a list laid out but drawn blank fails.
        EXPECT_GT(ink, 30 * std::max<qsizetype>(names.size(), 1));
    }

    // The local endpoint each test posts to. It records every request for later inspection.
    HttpTestServer receiver;
};

// Walks the card through an empty address, a first save, an unsaved edit and saving an empty
// address, checking which rows show at each step.
TEST_F(WebhookSectionTest, WithNothingSavedOnlyTheFieldSaveAndTheCaptionShow)
{
    ASSERT_NE(loadCard(), nullptr);
    EXPECT_TRUE(visible("webhookAddressField"));
    EXPECT_TRUE(visible("webhookSaveButton"));
    EXPECT_TRUE(visible("webhookCaption"));
    for (const char *hidden : {"webhookTestRow", "webhookTriggerRow", "webhookChecklist", "webhookPayloadNote"})
        EXPECT_FALSE(visible(hidden)) << hidden;
    EXPECT_FALSE(saveEnabled()) << "nothing typed equals the empty saved address";

    // Saved trimmed; the rows appear; the field keeps what was typed.
    typeAddress(QStringLiteral("  https://hooks.example.com/a  "));
    EXPECT_TRUE(saveEnabled());
    save();
    // The monitor and the stored default both get the trimmed address, while the field keeps the
    // spaces that were typed.
    EXPECT_EQ(harness->monitor().webhookURL(), QStringLiteral("https://hooks.example.com/a"));
    EXPECT_EQ(defaults->stringValue(SettingsKeys::webhookURL), QStringLiteral("https://hooks.example.com/a"));
    EXPECT_EQ(addressText(), QStringLiteral("  https://hooks.example.com/a  "));
    // A save also records one `webhookSetup` usage event.
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::webhookSetup, 1));
    for (const char *shown : {"webhookTestRow", "webhookTriggerRow", "webhookPayloadNote"})
        EXPECT_TRUE(visible(shown)) << shown;
    EXPECT_FALSE(visible("webhookChecklist")) << "only for \"Selected only\"";
    EXPECT_FALSE(saveEnabled()) << "a draft that differs only in surrounding spaces";
    harness->saveSnapshot(QStringLiteral("settings-webhook-saved"));

    // Return saves nothing.
    typeAddress(QStringLiteral("https://hooks.example.com/b"));
    EXPECT_TRUE(saveEnabled());
    views().press(Qt::Key_Return);
    EXPECT_EQ(harness->monitor().webhookURL(), QStringLiteral("https://hooks.example.com/a"));

    // Saving the empty field switches webhooks off and leaves the filter alone.
    harness->monitor().setWebhookServiceFilter({QStringLiteral("GitHub")});
    typeAddress(QString());
    // Confirms the Backspace cleared the field and that an empty draft differs from the saved
    // address, so the save below has something to do.
    ASSERT_EQ(addressText(), QString());
    ASSERT_TRUE(saveEnabled());
    save();
    EXPECT_EQ(defaults->stringValue(SettingsKeys::webhookURL), QString());
    for (const char *hidden : {"webhookTestRow", "webhookTriggerRow", "webhookChecklist", "webhookPayloadNote"})
        EXPECT_FALSE(visible(hidden)) << hidden;
    EXPECT_EQ(storedFilter(), QStringList{QStringLiteral("GitHub")});
}

// A NUL pasted into the address is gone from the field at once: into the saved address it leaves
// nothing to save, into a new one it is saved as the field shows it.
TEST_F(WebhookSectionTest, APastedNulLeavesTheFieldAndTheSavedAddress)
{
    ASSERT_NE(loadCard(), nullptr);
    saveAddress(QStringLiteral("https://hooks.example.com/a"));
    QQuickItem *field = harness->item(QStringLiteral("webhookAddressField"));
    const QString nul(QChar(0));

    // Inserts a lone NUL at position 8, inside the saved address. The field drops it, so the text
    // equals the saved address again and Save stays off.
    QMetaObject::invokeMethod(field, "insert", Q_ARG(int, 8), Q_ARG(QString, nul));
    views().settle();
    EXPECT_EQ(addressText(), QStringLiteral("https://hooks.example.com/a"));
    EXPECT_FALSE(saveEnabled()) << "the same address";

    // Position 27 is the end of the 27-character address. Once the NUL is dropped, "/bc" is what
    // gets appended.
    QMetaObject::invokeMethod(field, "insert", Q_ARG(int, 27), Q_ARG(QString, QStringLiteral("/b") + nul + QStringLiteral("c")));
    views().settle();
    EXPECT_EQ(addressText(), QStringLiteral("https://hooks.example.com/a/bc"));
    ASSERT_TRUE(saveEnabled());
    save();
    EXPECT_EQ(harness->monitor().webhookURL(), QStringLiteral("https://hooks.example.com/a/bc"));
    EXPECT_EQ(defaults->stringValue(SettingsKeys::webhookURL), QStringLiteral("https://hooks.example.com/a/bc"));
}

TEST_F(WebhookSectionTest, TheDraftAndThePickerReloadAtEveryAppearance)
{
    // Replaces the fixture's harness so the saved address and filter are on the monitor before the
    // card first loads.
    harness = std::make_unique<QmlTestHarness>();
    harness->monitor().setWebhookURL(QStringLiteral("https://hooks.example.com/saved"));
    harness->monitor().setWebhookServiceFilter({QStringLiteral("GitHub")});
    ASSERT_NE(loadCard(), nullptr);
    EXPECT_EQ(addressText(), QStringLiteral("https://hooks.example.com/saved"));
    EXPECT_EQ(harness->item(QStringLiteral("webhookTriggerPicker"))->property("displayText").toString(), QStringLiteral("Selected only"));

    typeAddress(QStringLiteral("https://hooks.example.com/unsaved"));
    // The filter is emptied on the monitor while the card is shown. The picker is checked again
    // only after the window hides and reappears.
    harness->monitor().setWebhookServiceFilter({});
    harness->window()->hide();
    views().settle();
    harness->window()->show();
    views().settle();
    // Showing the window again reloads the draft from the saved address and the picker from the
    // stored filter.
    EXPECT_EQ(addressText(), QStringLiteral("https://hooks.example.com/saved")) << "an unsaved edit is dropped";
    EXPECT_EQ(harness->item(QStringLiteral("webhookTriggerPicker"))->property("displayText").toString(), QStringLiteral("All services"));
}

TEST_F(WebhookSectionTest, ATestPostsTheFixedDocumentToTheSavedAddressAndItsOutcomeLastsThreeSeconds)
{
    ASSERT_NE(loadCard(), nullptr);
    saveAddress(receiver.url(QStringLiteral("/hook")));
    // An unsaved edit does not change where the test goes.
    typeAddress(receiver.url(QStringLiteral("/unsaved")));
    ASSERT_EQ(addressText(), receiver.url(QStringLiteral("/unsaved")));
    // The draft holds the unsaved text, yet the request below still goes to /hook.
    ASSERT_EQ(section()->draftURL(), receiver.url(QStringLiteral("/unsaved")));

    sendTest();
    // The state turns Sending at the click, before any reply arrives.
    EXPECT_EQ(section()->testState(), TestState::Sending);
    ASSERT_TRUE(waitForOutcome());
    views().settle();
    EXPECT_EQ(outcome(), okLine);
    EXPECT_TRUE(colorNear(harness->item(QStringLiteral("webhookTestOutcome"))->property("color").value<QColor>(), QColor("#30d158")));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::webhookTest, 1));

    const std::vector<HttpTestServer::Request> requests = receiver.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "POST");
    EXPECT_EQ(requests[0].path, "/hook");
    EXPECT_EQ(requests[0].headers.value("user-agent"), "WexloBar/1.0");
    const QJsonObject body = QJsonDocument::fromJson(requests[0].body).object();
    // `QJsonObject::keys()` returns keys sorted, so this list is alphabetical whatever order the
    // sender wrote them in.
    EXPECT_EQ(body.keys(), QStringList({"aiSummary", "changedAt", "incidentURL", "message", "previousStatus", "service", "status"}));
    // The fixed document is dated by the test clock, written in the sender's own ISO form.
    EXPECT_EQ(body.value(QStringLiteral("changedAt")).toString(), WebhookSender::isoString(clock->now()));
    EXPECT_EQ(body.value(QStringLiteral("service")).toString(), QStringLiteral("GitHub"));
    harness->saveSnapshot(QStringLiteral("settings-webhook-sent"));

    // At 2999 ms the outcome still shows. One more millisecond reaches 3 s, hides the line and
    // returns the state to Idle.
    clock->advance(2999ms);
    views().settle();
    EXPECT_EQ(outcome(), okLine);
    clock->advance(1ms);
    views().settle();
    EXPECT_EQ(outcome(), QString());
    EXPECT_EQ(section()->testState(), TestState::Idle);
}

TEST_F(WebhookSectionTest, FailuresShowTheirDescriptionInRedWithoutTrafficForABadAddress)
{
    ASSERT_NE(loadCard(), nullptr);
    struct Case
    {
        const char *what;
        QString address;
        int status;
        QString line;
        // How many requests the receiver should record; 0 for addresses refused before any
        // connection.
        std::size_t requests;
    };
    const QString invalid = QStringLiteral("Invalid URL. Make sure it starts with https://");
    const Case cases[] = {
        {"500", receiver.url(QStringLiteral("/hook")), 500, QStringLiteral("Server returned an error response."), 1},
        {"ftp", QStringLiteral("ftp://127.0.0.1:%1/x").arg(receiver.port()), 204, invalid, 0},
        {"no host", QStringLiteral("https:nohost"), 204, invalid, 0},
    };
    for (const Case &c : cases) {
        // Each case starts from no recorded requests and its own fallback status, so counts and
        // replies do not carry over.
        receiver.clearRequests();
        receiver.setFallback(reply(c.status));
        saveAddress(c.address);
        sendTest();
        ASSERT_TRUE(waitForOutcome()) << c.what;
        views().settle();
        EXPECT_EQ(section()->testState(), TestState::Error) << c.what;
        EXPECT_EQ(outcome(), c.line) << c.what;
        EXPECT_EQ(receiver.requestCount(), c.requests) << c.what;
        QQuickItem *line = harness->item(QStringLiteral("webhookTestOutcome"));
        EXPECT_TRUE(colorNear(line->property("color").value<QColor>(), QColor("#ff453a"))) << c.what;
        // The outcome is shown as plain text, capped at two lines.
        EXPECT_EQ(line->property("textFormat").toInt(), int(Qt::PlainText));
        EXPECT_EQ(line->property("maximumLineCount").toInt(), 2);
        // Clears the outcome before the next case, so each case starts from Idle.
        clock->advance(3s);
        views().settle();
        EXPECT_EQ(outcome(), QString()) << c.what;
    }
}

TEST_F(WebhookSectionTest, ASecondTestKeepsItsSpinnerUntilItsOwnAnswer)
{
    ASSERT_NE(loadCard(), nullptr);
    saveAddress(receiver.url(QStringLiteral("/hook")));
    sendTest();
    ASSERT_TRUE(waitForOutcome());
    // One second into the first outcome's three.
    clock->advance(1s);

    // The first outcome shows; a second test starts, and its answer takes a while.
    receiver.setFallback(reply(500, 1500ms));
    sendTest();
    views().settle();
    EXPECT_TRUE(spinning());
    // The button stays disabled while sending, so no third test can start.
    EXPECT_FALSE(harness->item(QStringLiteral("webhookTestButton"))->isEnabled());
    clock->advance(2s); // the first test's 3 s are over
    views().settle();
    // At 3 s the first outcome's reset fires, but the state stays Sending because the second
    // answer has not come.
    EXPECT_EQ(section()->testState(), TestState::Sending);
    EXPECT_TRUE(spinning()) << "the first test's reset does not clear the second's spinner";
    ASSERT_TRUE(waitForOutcome());
    views().settle();
    EXPECT_EQ(outcome(), QStringLiteral("Server returned an error response."));
    // The second outcome gets its own full 3 s before the state returns to Idle.
    clock->advance(3s);
    views().settle();
    EXPECT_EQ(section()->testState(), TestState::Idle);
}

TEST_F(WebhookSectionTest, TheAddressReachesNoConsoleLineCrashReportOrUsageEvent)
{
    // Created before the card loads, so all console output of the test is captured.
    ConsoleCapture console;
    ASSERT_NE(loadCard(), nullptr);
    // Embedded in every address below so any leak can be searched for.
    const QString token = QStringLiteral("T0KEN-5ecret");
    saveAddress(receiver.url(QStringLiteral("/hooks/") + token));
    receiver.setFallback(reply(500));
    sendTest();
    ASSERT_TRUE(waitForOutcome());
    // Only the port outlives the scoped server, giving an address on a port that server no longer
    // serves.
    quint16 closedPort = 0;
    {
        HttpTestServer gone;
        closedPort = gone.port();
    }
    saveAddress(QStringLiteral("http://127.0.0.1:%1/hooks/%2").arg(closedPort).arg(token));
    // Each `advance` clears the previous outcome before the next test is sent.
    clock->advance(3s);
    sendTest();
    ASSERT_TRUE(waitForOutcome());
    saveAddress(QStringLiteral("ftp://x/%1").arg(token));
    clock->advance(3s);
    sendTest();
    ASSERT_TRUE(waitForOutcome());
    // Lets queued output reach the capture before the checks.
    spinEventLoop(50ms);

    for (const QString &line : console.lines())
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
    for (const QString &line : crashReporter.lines)
        EXPECT_FALSE(line.contains(token)) << line.toStdString();
    EXPECT_TRUE(crashReporter.errors.empty());
    // Each stored usage document is encoded back to JSON and searched for the token.
    for (const DocumentSnapshot &count : storedCollection(QStringLiteral("feature_analytics")))
        EXPECT_FALSE(QString::fromUtf8(DocumentJson::encode(count.data)).contains(token));
}

TEST_F(WebhookSectionTest, TheChecklistListsEveryServiceInCodePointOrderAndTicksTheFilter)
{
    harness = std::make_unique<QmlTestHarness>();
    QList<ProxyService> services;
    // The names mix case, an accented letter, a fullwidth letter and a character outside the Basic
    // Multilingual Plane, stored as a surrogate pair.
    for (const QString &name : {QStringLiteral("beta"), QStringLiteral("Alpha"), QStringLiteral("\u00c9mile"), QStringLiteral("Zed"),
                                QStringLiteral("alpha"), QStringLiteral("\uff21pp"), QStringLiteral("\U0001D49Cpp")})
        services.append(makeService(name));
    StatusManagerTestAccess::setServices(harness->monitor(), services);
    StatusManagerTestAccess::setDisabledNames(harness->monitor(), {QStringLiteral("beta")}); // switched off, listed all the same
    harness->monitor().setWebhookURL(QStringLiteral("https://hooks.example.com/a"));
    // "Gone" matches no service. With this filter stored, the picker still opens on "Selected
    // only".
    harness->monitor().setWebhookServiceFilter({QStringLiteral("Gone")});
    ASSERT_NE(loadCard(), nullptr);
    EXPECT_EQ(harness->item(QStringLiteral("webhookTriggerPicker"))->property("displayText").toString(), QStringLiteral("Selected only"));
    ASSERT_TRUE(visible("webhookChecklist"));

    QStringList listed;
    for (const WebhookChecklistRow &row : section()->checklist()->rows())
        listed.append(row.name);
    // Code-point order puts uppercase ASCII before lowercase, then U+00C9, U+FF21, U+1D49C.
    // Sorting by UTF-16 units would put the last name before U+FF21, since its first unit is a
    // surrogate below FF21.
    EXPECT_EQ(listed, QStringList({QStringLiteral("Alpha"), QStringLiteral("Zed"), QStringLiteral("alpha"), QStringLiteral("beta"),
                                   QStringLiteral("\u00c9mile"), QStringLiteral("\uff21pp"), QStringLiteral("\U0001D49Cpp")}));
    // Rows run down in that order.
    qreal previousY = -1;
    for (const QString &name : listed) {
        QQuickItem *row = shown(QStringLiteral("webhookService:") + name);
        ASSERT_NE(row, nullptr) << name.toStdString();
        EXPECT_GT(row->y(), previousY);
        previousY = row->y();
        // Service names are drawn as plain text.
        EXPECT_EQ(row->findChild<QQuickItem *>(QStringLiteral("serviceName"))->property("textFormat").toInt(), int(Qt::PlainText));
    }

    // A click on a row adds its name, and the unlisted "Gone" is kept.
    views().click(shown(QStringLiteral("webhookService:Zed")));
    EXPECT_EQ(storedFilter(), QStringList({QStringLiteral("Gone"), QStringLiteral("Zed")})) << "a name that is not listed stays";
    EXPECT_EQ(shown(QStringLiteral("webhookService:Zed"))->findChild<QQuickItem *>(QStringLiteral("checkBox"))->property("name").toString(),
              QStringLiteral("checkmark.square.fill"));
    harness->saveSnapshot(QStringLiteral("settings-webhook-checklist"));
    views().click(shown(QStringLiteral("webhookService:Zed")));
    EXPECT_EQ(storedFilter(), QStringList{QStringLiteral("Gone")});
    // A third click ticks Zed again, so the filter is not empty when "All services" is chosen.
    views().click(shown(QStringLiteral("webhookService:Zed")));

    // "All services" clears the filter at once; "Selected only" then shows every box unticked.
    views().click(QStringLiteral("webhookTriggerPicker"));
    QQuickItem *all = nullptr;
    // Waits up to 2 s for the popup option; the assignment inside the lambda keeps the item found.
    ASSERT_TRUE(waitUntil([&] { return (all = shown(QStringLiteral("option:All services"))) && all->isVisible(); }, 2s));
    // Lets the popup finish opening before the click.
    views().settle(300ms);
    views().click(all);
    EXPECT_EQ(storedFilter(), QStringList());
    // "All services" stores an empty array rather than removing the key.
    EXPECT_TRUE(defaults->dataValue(SettingsKeys::webhookServiceFilter).has_value());
    EXPECT_FALSE(visible("webhookChecklist"));
    views().click(QStringLiteral("webhookTriggerPicker"));
    QQuickItem *selected = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (selected = shown(QStringLiteral("option:Selected only"))) && selected->isVisible(); }, 2s));
    views().settle(300ms);
    views().click(selected);
    EXPECT_TRUE(visible("webhookChecklist"));
    // After switching back, no row is ticked and the stored filter stays empty.
    for (const WebhookChecklistRow &row : section()->checklist()->rows())
        EXPECT_FALSE(row.ticked) << row.name.toStdString();
    EXPECT_EQ(storedFilter(), QStringList()) << "\"Selected only\" stores nothing";
}

// The Settings tab built while the popover shows, with "Selected only" stored: the checklist is
// laid out and drawn at every build, opening and choice, not only when chosen during a visit.
TEST_F(WebhookSectionTest, AStoredFilterDrawsItsChecklistAtEveryBuildOfTheTab)
{
    harness = std::make_unique<QmlTestHarness>();
    // Services are given out of order; the expected list below is in code-point order.
    StatusManagerTestAccess::setServices(harness->monitor(),
                                         {makeService(QStringLiteral("Zoom")), makeService(QStringLiteral("asana")), makeService(QStringLiteral("GitHub"))});
    harness->monitor().setWebhookURL(QStringLiteral("https://hooks.example.com/a"));
    harness->monitor().setWebhookServiceFilter({QStringLiteral("Zoom"), QStringLiteral("asana")});
    const QStringList names{QStringLiteral("GitHub"), QStringLiteral("Zoom"), QStringLiteral("asana")};
    const QStringList ticked{QStringLiteral("Zoom"), QStringLiteral("asana")};
    ASSERT_NE(loadTabInShownWindow(), nullptr);
    {
        SCOPED_TRACE("first build");
        EXPECT_EQ(harness->findItem(QStringLiteral("webhookTriggerPicker"))->property("displayText").toString(), QStringLiteral("Selected only"));
        expectChecklistDrawn(names, ticked);
        harness->saveSnapshot(QStringLiteral("settings-webhook-stored-filter"));
    }
    {
        SCOPED_TRACE("built again");
        // The Loader unloads and recreates the tab, so the checklist must lay itself out again
        // from the stored filter.
        rebuildTab();
        expectChecklistDrawn(names, ticked);
    }
    {
        SCOPED_TRACE("popover closed and opened");
        harness->window()->hide();
        views().settle();
        harness->window()->show();
        views().settle(50ms);
        expectChecklistDrawn(names, ticked);
    }
    {
        SCOPED_TRACE("a tick");
        // Ticking the one unticked row makes all three ticked.
        views().click(shown(QStringLiteral("webhookService:GitHub")));
        views().settle(20ms);
        expectChecklistDrawn(names, names);
    }
}

// Before the first status reply there is nothing to list: the checklist is an empty framed
// area, and the caption stays inside the card.
TEST_F(WebhookSectionTest, BeforeTheFirstStatusReplyTheChecklistIsAnEmptyFrame)
{
    // No services are set, so the list has nothing to show while the filter still selects it.
    harness = std::make_unique<QmlTestHarness>();
    harness->monitor().setWebhookURL(QStringLiteral("https://hooks.example.com/a"));
    harness->monitor().setWebhookServiceFilter({QStringLiteral("Zoom")});
    ASSERT_NE(loadTabInShownWindow(), nullptr);
    QQuickItem *list = shown(QStringLiteral("webhookChecklist"));
    ASSERT_TRUE(list && list->isVisible());
    const QRectF card = frameOf(shown(QStringLiteral("webhookCard")));
    const QRectF listFrame = frameOf(list);
    EXPECT_GT(listFrame.height(), 12);
    EXPECT_GT(listFrame.width(), 200);
    EXPECT_TRUE(card.contains(listFrame));
    const QRectF caption = frameOf(shown(QStringLiteral("webhookCaption")));
    EXPECT_TRUE(card.contains(caption)) << caption.bottom() << " in " << card.bottom();
    EXPECT_GE(caption.top(), listFrame.bottom());
    // The frame shows: its outline is lighter than the card around it.
    const QImage image = harness->grab();
    const qreal dpr = image.devicePixelRatio();
    // The reference colour is taken from the card 4 logical units above the list's top, at its
    // horizontal centre.
    const QColor around = image.pixelColor(int((listFrame.left() + listFrame.width() / 2) * dpr), int((listFrame.top() - 4) * dpr));
    bool outlined = false;
    // Scans from 1 unit above to 2 below the top edge for any pixel more than 8 lightness units
    // above the reference.
    for (int y = int((listFrame.top() - 1) * dpr); y <= int((listFrame.top() + 2) * dpr); ++y)
        outlined = outlined || image.pixelColor(int((listFrame.left() + listFrame.width() / 2) * dpr), y).lightness() > around.lightness() + 8;
    EXPECT_TRUE(outlined);
    harness->saveSnapshot(QStringLiteral("settings-webhook-empty-checklist"));
}

} // namespace

TEST_F(WebhookSectionTest, ATestToAReceiverThatRedirectsShowsSentOnlyWhereItsPostWithThePayloadWasTaken)
{
    ASSERT_NE(loadCard(), nullptr);
    struct Case
    {
        int status;
        QString line;
        QByteArray atFinal; // the method /final received, if any
    };
    const QString refused = QStringLiteral("Server returned an error response.");
    const Case cases[] = {
        // Followed, these would reach /final as a GET without the payload.
        {301, refused, {}},
        {302, refused, {}},
        // The receiver took the POST and points at its result.
        {303, okLine, {}},
        {307, okLine, "POST"},
        {308, okLine, "POST"},
    };
    // Every case posts to /moved; /final answers 200 with a small JSON body.
    saveAddress(receiver.url(QStringLiteral("/moved")));
    HttpTestServer::Reply accepted = reply(200);
    accepted.body = "{\"ok\":true}";
    receiver.setReply("/final", accepted);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.status);
        receiver.clearRequests();
        HttpTestServer::Reply moved = reply(c.status);
        // A relative Location header that points at /final.
        moved.headers = {{"Location", "/final"}};
        receiver.setReply("/moved", moved);
        sendTest();
        ASSERT_TRUE(waitForOutcome());
        views().settle();
        EXPECT_EQ(outcome().toStdString(), c.line.toStdString());
        const std::vector<HttpTestServer::Request> requests = receiver.requests();
        // One request when no POST reaches /final, two when it does. For 307, /moved gets the POST
        // and /final gets a second POST with the same body.
        EXPECT_EQ(requests.size(), c.atFinal.isEmpty() ? 1u : 2u);
        if (!c.atFinal.isEmpty() && requests.size() == 2) {
            EXPECT_EQ(requests[1].path, "/final");
            EXPECT_EQ(requests[1].method, c.atFinal);
            // The forwarded POST carries exactly the body of the first, payload included.
            EXPECT_EQ(requests[1].body, requests[0].body);
            EXPECT_TRUE(QJsonDocument::fromJson(requests[1].body).object().contains(QStringLiteral("aiSummary")));
        }
        // Clears the outcome so the next case starts from Idle.
        clock->advance(3s);
        views().settle();
    }
}
