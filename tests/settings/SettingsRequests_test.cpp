// The Settings tab's request cards in a real QML engine: the badge, the list card and the
// request sheet.
#include "tests/settings/SettingsTestSupport.h"
#include "tests/support/HttpTestServer.h"
#include "WexloBar/settings/RequestSheetModel.h"


using namespace std::chrono_literals;

namespace {

// The tones the badges are expected to show for added, rejected and pending.
const QColor green("#30d158");
const QColor red("#ff453a");
const QColor orange("#ff9f0a");

class SettingsRequestsTest : public SettingsTest
{
protected:
    // Fixed UTC times on one morning; a larger minute makes a newer request and puts it higher in
    // the list.
    QDateTime at(int minute) const { return QDateTime(QDate(2025, 3, 1), QTime(9, minute), Qt::UTC); }

    // A card that is missing and a card that is hidden both read as not shown.
    bool cardShown() const
    {
        QQuickItem *card = harness->findItem(QStringLiteral("myRequestsCard"));
        return card && card->isVisible();
    }
    // Names from the controller's model rather than the view, in the model's order.
    QStringList listedNames() const
    {
        QStringList names;
        for (const CustomRequest &request : controller()->requests()->rows())
            names.append(request.serviceName);
        return names;
    }
    // Each row is found by the object name 'request:' followed by the request's id.
    QQuickItem *row(const QString &requestId) const { return harness->findItem(QStringLiteral("request:") + requestId); }
    QString rowText(QQuickItem *row, const char *name, const char *property = "text") const
    {
        // Returns '<missing>' when the row or child is absent, so a failed lookup shows up as a
        // text mismatch in the output instead of a null dereference.
        QObject *found = row ? row->findChild<QObject *>(QString::fromLatin1(name)) : nullptr;
        return found ? found->property(property).toString() : QStringLiteral("<missing>");
    }
    bool sheetOpen() const
    {
        QObject *sheet = harness->findObject(QStringLiteral("requestSheet"));
        // An absent sheet object reads as closed, which is how Escape leaves it.
        return sheet && sheet->property("opened").toBool();
    }
    void openSheet()
    {
        views().click(QStringLiteral("newRequestButton"));
        ASSERT_TRUE(waitUntil([&] { return sheetOpen(); }, 2s));
    }
    // Types into a field of the sheet as the user would (the field takes the focus first).
    void type(const char *field, const QString &text)
    {
        // Clearing the text after the click and before typing leaves only the typed text in the
        // field, whatever it held before.
        QQuickItem *input = shown(QString::fromLatin1(field));
        ASSERT_NE(input, nullptr) << field;
        views().click(input);
        input->setProperty("text", QString());
        views().type(text);
    }
    QString fieldText(const char *field) const
    {
        QQuickItem *input = shown(QString::fromLatin1(field));
        return input ? input->property("text").toString() : QStringLiteral("<missing>");
    }
    bool submitEnabled() const
    {
        QQuickItem *button = shown(QStringLiteral("sheetSubmitButton"));
        return button && button->isEnabled();
    }
    QString statusLine() const
    {
        QQuickItem *status = shown(QStringLiteral("sheetStatus"));
        // An empty string means no status line is shown; tests compare with it to check that no
        // message appeared.
        if (!status || !status->isVisible())
            return QString();
        return shown(QStringLiteral("sheetStatusText"))->property("text").toString();
    }
    void submit()
    {
        QQuickItem *button = shown(QStringLiteral("sheetSubmitButton"));
        ASSERT_NE(button, nullptr);
        views().click(button);
    }
    // The request documents that submissions have written to the store.
    QList<DocumentSnapshot> filed() { return storedCollection(ServiceRequestRecord::collection); }
};

TEST_F(SettingsRequestsTest, BadgesShowTheStatusCapitalisedOnItsColour)
{
    // Four badges, one with a capitalised status and one with an empty status.
    QQuickItem *root = views().loadInline(R"(
        import QtQuick
        import WexloBar.Settings
        Column {
            spacing: 4
            RequestStatusBadge { objectName: "added"; status: "added" }
            RequestStatusBadge { objectName: "rejected"; status: "rejected" }
            RequestStatusBadge { objectName: "pending"; status: "PENDING" }
            RequestStatusBadge { objectName: "empty"; status: "" }
        }
    )");
    ASSERT_NE(root, nullptr);
    struct Case
    {
        const char *badge;
        QString text;
        QColor color;
    };
    const Case cases[] = {
        {"added", QStringLiteral("Added"), green},
        {"rejected", QStringLiteral("Rejected"), red},
        {"pending", QStringLiteral("Pending"), orange},
        {"empty", QString(), orange},
    };
    for (const Case &c : cases) {
        QQuickItem *badge = harness->item(QString::fromLatin1(c.badge));
        ASSERT_NE(badge, nullptr);
        auto *label = badge->findChild<QQuickItem *>(QStringLiteral("badgeText"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->property("text").toString(), c.text) << c.badge;
        // Statuses are shown as plain text, so markup in them is never rendered.
        EXPECT_EQ(label->property("textFormat").toInt(), int(Qt::PlainText)) << c.badge;
        EXPECT_TRUE(colorNear(badge->property("color").value<QColor>(), c.color)) << c.badge;
        // The badge's own pixels at its middle, below or beside any glyph.
        const QImage image = harness->grab();
        const QPointF corner = badge->mapToScene(QPointF(2, badge->height() / 2));
        // A looser tolerance than the property check, since this reads rendered pixels.
        EXPECT_TRUE(colorNear(image.pixelColor(corner.toPoint()), c.color, 12)) << c.badge;
    }
    QQuickItem *empty = harness->item(QStringLiteral("empty"));
    // The empty badge keeps its padding of 12 by 4 around a hidden label, the same padding checked
    // on ordinary badges at the end of this file.
    EXPECT_EQ(empty->width(), 12);
    EXPECT_EQ(empty->height(), 4);
    EXPECT_FALSE(empty->findChild<QQuickItem *>(QStringLiteral("badgeText"))->isVisible());
    harness->saveSnapshot(QStringLiteral("settings-badges"));
}

TEST_F(SettingsRequestsTest, NobodySignedInAsksNothingAndShowsNoCard)
{
    auth.userId.reset();
    addRequest(QStringLiteral("a"), user, QStringLiteral("Alpha"), FieldValue::text(QStringLiteral("pending")), at(1));
    ASSERT_NE(loadSettings(), nullptr);
    views().settle(50ms);
    // No query is sent, so no card shows, even though the store holds a request for the user.
    EXPECT_TRUE(store->queries.isEmpty());
    EXPECT_FALSE(cardShown());
    EXPECT_FALSE(controller()->requests()->loading());
    // "Request a Service" is there all the same.
    EXPECT_TRUE(harness->item(QStringLiteral("requestServiceCard"))->isVisible());
}

TEST_F(SettingsRequestsTest, TheCardIsAbsentDuringTheFirstLoadThenReloadsAtEveryAppearance)
{
    addRequest(QStringLiteral("a"), user, QStringLiteral("Alpha"), FieldValue::text(QStringLiteral("pending")), at(1));
    // Holding queries keeps the first load running, so the state while it runs can be checked.
    store->holdQueries = true;
    ASSERT_NE(loadSettings(), nullptr);
    ASSERT_EQ(store->queries.size(), 1) << "one load when the tab is built";
    EXPECT_TRUE(controller()->requests()->loading());
    EXPECT_FALSE(cardShown()) << "no card while the first load runs";
    store->releaseQueries();
    ASSERT_TRUE(waitUntil([&] { return cardShown(); }, 5s));
    EXPECT_EQ(rowText(row(QStringLiteral("a")), "requestName"), QStringLiteral("Alpha"));
    EXPECT_EQ(rowText(row(QStringLiteral("a")), "requestBadge", "label"), QStringLiteral("Pending"));
    EXPECT_FALSE(harness->item(QStringLiteral("requestsSpinner"))->isVisible());

    // The popover hides and shows again with the tab selected: a reload, with the spinner.
    harness->window()->hide();
    views().settle();
    // Hiding sends no query; only showing the window again does.
    EXPECT_EQ(store->queries.size(), 1);
    harness->window()->show();
    views().settle();
    ASSERT_EQ(store->queries.size(), 2);
    EXPECT_TRUE(cardShown());
    // During a reload the card stays and shows the spinner in place of its rows.
    EXPECT_TRUE(harness->item(QStringLiteral("requestsSpinner"))->isVisible());
    EXPECT_FALSE(harness->item(QStringLiteral("requestRows"))->isVisible());
    harness->saveSnapshot(QStringLiteral("settings-requests-reloading"));

    // That reload fails: the shown card goes.
    store->failQueries = true;
    store->releaseQueries();
    ASSERT_TRUE(waitUntil([&] { return !controller()->requests()->loading(); }, 5s));
    views().settle();
    // The failed reload empties the list, and an empty list hides the card.
    EXPECT_FALSE(cardShown());
}

TEST_F(SettingsRequestsTest, ASuccessfulRequestClosesTheSheetAfterItsConfirmationAndIsListed)
{
    ASSERT_NE(loadSettings(), nullptr);
    // The first load finds nothing, so the card stays hidden until a request is filed.
    ASSERT_TRUE(waitUntil([&] { return !controller()->requests()->loading(); }, 5s));
    EXPECT_FALSE(cardShown());

    openSheet();
    // Opening the sheet records one serviceRequestOpen tap.
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::serviceRequestOpen, 1));
    EXPECT_EQ(shown(QStringLiteral("sheetTitle"))->property("text").toString(), QStringLiteral("Request Custom Service"));
    EXPECT_EQ(shown(QStringLiteral("serviceNameField"))->property("placeholderText").toString(),
              QStringLiteral("e.g. Datadog, PagerDuty…"));
    EXPECT_EQ(shown(QStringLiteral("statusPageURLField"))->property("placeholderText").toString(),
              QStringLiteral("https://status.example.com"));
    EXPECT_DOUBLE_EQ(harness->findObject(QStringLiteral("requestSheet"))->property("width").toReal(), 300);
    // Submit stays disabled while the name is empty or holds only whitespace, and no status line
    // shows.
    EXPECT_FALSE(submitEnabled()) << "empty";
    shown(QStringLiteral("serviceNameField"))->setProperty("text", QStringLiteral(" \t "));
    views().settle();
    EXPECT_FALSE(submitEnabled()) << "spaces and a tab";
    EXPECT_EQ(statusLine(), QString());

    // A tab cannot be typed into the field (it moves the focus), so it is put there.
    shown(QStringLiteral("serviceNameField"))->setProperty("text", QStringLiteral("\tDatadog  "));
    views().settle();
    ASSERT_TRUE(submitEnabled());
    harness->saveSnapshot(QStringLiteral("settings-request-sheet"));
    // The field keeps its text as entered, but the filed name is 'Datadog' without the surrounding
    // whitespace, and the untouched address is filed as empty text.
    submit();
    ASSERT_TRUE(waitUntil([&] { return statusLine() == QStringLiteral("Request submitted — thanks!"); }, 5s));
    // Submit is disabled while the confirmation shows, so the request cannot be sent twice.
    EXPECT_FALSE(submitEnabled());
    EXPECT_EQ(fieldText("serviceNameField"), QStringLiteral("\tDatadog  "));
    ASSERT_EQ(filed().size(), 1);
    EXPECT_EQ(filed().first().field(QStringLiteral("serviceName")), FieldValue::text(QStringLiteral("Datadog")));
    EXPECT_EQ(filed().first().field(QStringLiteral("statusPageURL")), FieldValue::text(QString()));
    harness->saveSnapshot(QStringLiteral("settings-request-sent"));

    // The sheet stays open for 1.2 s of test-clock time after the confirmation: at 1199 ms it is
    // still open, and the next millisecond closes it. The list then reloads and shows the new
    // request as Pending.
    clock->advance(1199ms);
    views().settle();
    EXPECT_TRUE(sheetOpen());
    clock->advance(1ms);
    ASSERT_TRUE(waitUntil([&] { return !sheetOpen(); }, 2s));
    ASSERT_TRUE(waitUntil([&] { return cardShown(); }, 5s));
    EXPECT_EQ(listedNames(), QStringList{"Datadog"});
    const QString id = controller()->requests()->rows().first().id;
    EXPECT_EQ(rowText(row(id), "requestName"), QStringLiteral("Datadog"));
    EXPECT_EQ(rowText(row(id), "requestBadge", "label"), QStringLiteral("Pending"));
    harness->saveSnapshot(QStringLiteral("settings-request-listed"));
}

// Text put into the sheet's fields as a paste puts it, at the cursor: what the store cannot hold
// (a NUL, half a surrogate pair) is gone from the field at once, also when the rest is what the
// field held before, and the request is filed as the fields show it.
TEST_F(SettingsRequestsTest, PastedTextShowsAndIsFiledWithoutWhatTheStoreCannotHold)
{
    // A NUL character and an emoji stored as a surrogate pair.
    const QString nul(QChar(0));
    const QString smile = QStringLiteral("\U0001F600");
    struct Case
    {
        const char *what;
        const char *field;
        QString before;
        int at;
        QString pasted;
        QString shown;
    };
    const Case cases[] = {
        {"a NUL and a whole pair into an empty name", "serviceNameField", QString(), 0, QStringLiteral("Pager") + nul + QStringLiteral("Duty ") + smile,
         QStringLiteral("PagerDuty ") + smile},
        {"only a NUL into the name", "serviceNameField", QStringLiteral("PagerDuty ") + smile, 5, nul, QStringLiteral("PagerDuty ") + smile},
        {"half a pair at the address's end", "statusPageURLField", QStringLiteral("https://status.example.com"), 26, QString(QChar(0xD83D)),
         QStringLiteral("https://status.example.com")},
        {"a NUL inside the address", "statusPageURLField", QStringLiteral("https://status.example.com"), 8, nul + QStringLiteral("x."),
         QStringLiteral("https://x.status.example.com")},
    };
    ASSERT_NE(loadSettings(), nullptr);
    openSheet();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QQuickItem *input = shown(QString::fromLatin1(c.field));
        ASSERT_NE(input, nullptr);
        input->setProperty("text", c.before);
        // Calls the field's QML insert method by name, putting the text at the position the way a
        // paste does.
        QMetaObject::invokeMethod(input, "insert", Q_ARG(int, c.at), Q_ARG(QString, c.pasted));
        views().settle();
        EXPECT_EQ(fieldText(c.field), c.shown);
    }
    // The name and address filed are the ones left in the fields after the last case.
    submit();
    ASSERT_TRUE(waitUntil([&] { return statusLine() == QStringLiteral("Request submitted — thanks!"); }, 5s)) << statusLine().toStdString();
    ASSERT_EQ(filed().size(), 1);
    EXPECT_EQ(filed().first().field(QStringLiteral("serviceName")), FieldValue::text(QStringLiteral("PagerDuty ") + smile));
    EXPECT_EQ(filed().first().field(QStringLiteral("statusPageURL")), FieldValue::text(QStringLiteral("https://x.status.example.com")));
}

TEST_F(SettingsRequestsTest, TheDailyLimitKeepsTheSheetOpenWithItsTextsAndReturnFilesNothing)
{
    ASSERT_NE(loadSettings(), nullptr);
    openSheet();
    // The first request uses up the day's limit; the later submission in this test is refused by
    // it.
    type("serviceNameField", QStringLiteral("Datadog"));
    submit();
    // Accepts either the Sent state or a sheet that has already gone, since 1.2 s of the test
    // clock closes it.
    ASSERT_TRUE(waitUntil([&] { return !controller()->requestSheet() || controller()->requestSheet()->submitState() == RequestSheetModel::Sent; }, 5s));
    clock->advance(1200ms);
    ASSERT_TRUE(waitUntil([&] { return !sheetOpen(); }, 2s));

    openSheet();
    EXPECT_EQ(fieldText("serviceNameField"), QString()) << "a new presentation opens empty";
    type("serviceNameField", QStringLiteral("PagerDuty"));
    type("statusPageURLField", QStringLiteral("https://status.pagerduty.example"));
    // Neither Return nor Enter may submit: the write count and the empty status line show that no
    // attempt was made.
    const int writesBefore = store->writeCalls;
    views().press(Qt::Key_Return);
    views().press(Qt::Key_Enter);
    views().settle(50ms);
    EXPECT_EQ(store->writeCalls, writesBefore) << "Return files nothing";
    EXPECT_EQ(statusLine(), QString());

    submit();
    // The daily-limit refusal shows a general failure line, and the sheet keeps both texts so the
    // user can try again.
    ASSERT_TRUE(waitUntil([&] { return statusLine() == QStringLiteral("Failed to submit. Try again."); }, 5s));
    EXPECT_TRUE(sheetOpen());
    EXPECT_EQ(fieldText("serviceNameField"), QStringLiteral("PagerDuty"));
    EXPECT_EQ(fieldText("statusPageURLField"), QStringLiteral("https://status.pagerduty.example"));
    EXPECT_TRUE(submitEnabled()) << "another attempt may follow";
    EXPECT_EQ(filed().size(), 1);
    harness->saveSnapshot(QStringLiteral("settings-request-failed"));
}

TEST_F(SettingsRequestsTest, CancelDuringAHeldWriteClosesAtOnceAndTheSheetReopensEmpty)
{
    ASSERT_NE(loadSettings(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return !controller()->requests()->loading(); }, 5s));
    const qsizetype loadsBefore = store->queries.size();
    openSheet();
    type("serviceNameField", QStringLiteral("Datadog"));
    // Holding writes keeps the submission in progress, with its spinner showing, when Cancel is
    // pressed.
    store->holdWrites = true;
    submit();
    EXPECT_TRUE(shown(QStringLiteral("sheetSubmitSpinner"))->isVisible());
    views().click(shown(QStringLiteral("sheetCancelButton")));
    EXPECT_FALSE(sheetOpen()) << "Cancel closes the sheet at once";

    // The write still lands after the sheet has gone, and the list reload still follows on the
    // test clock.
    store->releaseWrites();
    ASSERT_TRUE(waitUntil([&] { return filed().size() == 1; }, 5s));
    views().settle(20ms);
    // No reload at 1199 ms after the answer, and exactly one at 1200 ms.
    clock->advance(1199ms);
    EXPECT_EQ(store->queries.size(), loadsBefore);
    clock->advance(1ms);
    EXPECT_EQ(store->queries.size(), loadsBefore + 1) << "the list reloads 1.2 s after the answer";
    ASSERT_TRUE(waitUntil([&] { return cardShown(); }, 5s));
    EXPECT_FALSE(sheetOpen());

    openSheet();
    // A sheet presented again starts with empty fields and no status line, even though the
    // cancelled submission succeeded.
    EXPECT_EQ(fieldText("serviceNameField"), QString());
    EXPECT_EQ(fieldText("statusPageURLField"), QString());
    EXPECT_EQ(statusLine(), QString());
}

TEST_F(SettingsRequestsTest, EscapeClosesTheSheetAndAClickOutsideDoesNot)
{
    ASSERT_NE(loadSettings(), nullptr);
    openSheet();
    // The click at (5, 5) of the root is outside the sheet and leaves it open; Escape closes it,
    // and the controller then holds no sheet model.
    views().click(harness->rootItem(), Qt::LeftButton, QPointF(5, 5));
    EXPECT_TRUE(sheetOpen());
    views().press(Qt::Key_Escape);
    EXPECT_FALSE(sheetOpen());
    EXPECT_EQ(controller()->requestSheet(), nullptr);
}

TEST_F(SettingsRequestsTest, NamesShowAsPlainTextOnOneLineWithTheBadgeAtTheTrailingEdge)
{
    HttpTestServer images;
    // The image address points at a local server, so a request count of zero shows that the name
    // was never rendered as rich text.
    const QString markup = QStringLiteral("<img src=\"%1\">").arg(images.url(QStringLiteral("/x.png")));
    // 'Observability' has 13 characters; seven repeats give 91, cut to 80.
    const QString longName = QString(QStringLiteral("Observability")).repeated(7).left(80);
    ASSERT_EQ(longName.size(), 80);
    // The status is markup too, and it must appear in the badge as it is.
    addRequest(QStringLiteral("markup"), user, markup, FieldValue::text(QStringLiteral("<b>added</b>")), at(2));
    addRequest(QStringLiteral("long"), user, longName, FieldValue::text(QStringLiteral("rejected")), at(1));
    ASSERT_NE(loadSettings(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return cardShown(); }, 5s));
    views().settle(200ms);

    QQuickItem *markupRow = row(QStringLiteral("markup"));
    auto *markupName = markupRow->findChild<QQuickItem *>(QStringLiteral("requestName"));
    EXPECT_EQ(markupName->property("text").toString(), markup);
    EXPECT_EQ(markupName->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(rowText(markupRow, "requestBadge", "label"), QStringLiteral("<b>added</b>"));
    EXPECT_EQ(images.requestCount(), 0u) << "nothing reached the image's address";

    QQuickItem *longRow = row(QStringLiteral("long"));
    auto *longText = longRow->findChild<QQuickItem *>(QStringLiteral("requestName"));
    auto *badge = longRow->findChild<QQuickItem *>(QStringLiteral("requestBadge"));
    // The long name stays on one line and is cut short, the badge ends at the row's trailing edge
    // within half a pixel, and the name ends before the badge begins.
    EXPECT_EQ(longText->property("lineCount").toInt(), 1);
    EXPECT_TRUE(longText->property("truncated").toBool());
    EXPECT_NEAR(badge->x() + badge->width(), longRow->width(), 0.5);
    EXPECT_LE(longText->x() + longText->width(), badge->x());
    harness->saveSnapshot(QStringLiteral("settings-request-names"));
}

TEST_F(SettingsRequestsTest, AHugeStatusStaysInsideItsRowOnOneLine)
{
    struct Case
    {
        const char *what;
        QString status;
    };
    // Each status has at least 1020 characters: 16 times 64 is 1024 for the words, 1024 for the
    // single word, and 5 times 204 is 1020 for the lines.
    const QString words = QStringLiteral("awaiting review ").repeated(64);
    const Case cases[] = {
        {"words", words},
        {"one word", QString(1024, QLatin1Char('x'))},
        {"lines", QStringLiteral("held\n").repeated(204)},
    };
    int minute = 0;
    for (const Case &c : cases) {
        ASSERT_GE(c.status.size(), 1020) << c.what;
        // Minutes 1 to 3 keep the huge statuses newest, and the ordinary request at minute 0 is
        // the oldest.
        addRequest(QString::fromLatin1(c.what), user, QStringLiteral("Render"), FieldValue::text(c.status), at(++minute));
    }
    addRequest(QStringLiteral("ordinary"), user, QStringLiteral("Render"), FieldValue::text(QStringLiteral("pending")), at(0));
    ASSERT_NE(loadSettings(), nullptr);
    ASSERT_TRUE(waitUntil([&] { return cardShown(); }, 5s));
    views().settle(200ms);

    QQuickItem *ordinaryRow = row(QStringLiteral("ordinary"));
    ASSERT_NE(ordinaryRow, nullptr);
    auto *ordinaryBadge = ordinaryRow->findChild<QQuickItem *>(QStringLiteral("requestBadge"));
    auto *ordinaryText = ordinaryBadge->findChild<QQuickItem *>(QStringLiteral("badgeText"));
    EXPECT_FALSE(ordinaryText->property("truncated").toBool());
    // The row's layout rounds the badge to whole pixels.
    EXPECT_NEAR(ordinaryBadge->width(), ordinaryText->implicitWidth() + 12, 1);
    // The ordinary label is not stretched or cut, and the badge adds 12 to its width and 4 to its
    // height.
    EXPECT_EQ(ordinaryText->width(), ordinaryText->implicitWidth());
    EXPECT_EQ(ordinaryBadge->height(), ordinaryText->implicitHeight() + 4);

    for (const Case &c : cases) {
        QQuickItem *shownRow = row(QString::fromLatin1(c.what));
        ASSERT_NE(shownRow, nullptr) << c.what;
        auto *badge = shownRow->findChild<QQuickItem *>(QStringLiteral("requestBadge"));
        auto *label = badge->findChild<QQuickItem *>(QStringLiteral("badgeText"));
        auto *name = shownRow->findChild<QQuickItem *>(QStringLiteral("requestName"));
        // The badge ends at the row's trailing edge and leaves the name its room.
        EXPECT_NEAR(badge->x() + badge->width(), shownRow->width(), 0.5) << c.what;
        // The badge starts no further left than the row's middle, however long its status is.
        EXPECT_GE(badge->x(), shownRow->width() / 2 - 0.5) << c.what;
        EXPECT_EQ(rowText(shownRow, "requestName"), QStringLiteral("Render")) << c.what;
        EXPECT_FALSE(name->property("truncated").toBool()) << c.what;
        // The label is one line, cut short inside the badge, which keeps an ordinary height.
        EXPECT_EQ(label->property("lineCount").toInt(), 1) << c.what;
        EXPECT_TRUE(label->property("truncated").toBool()) << c.what;
        EXPECT_LE(label->x() + label->width(), badge->width()) << c.what;
        EXPECT_GE(label->x(), 0) << c.what;
        // Every huge status keeps the badge and the row at the ordinary heights.
        EXPECT_EQ(badge->height(), ordinaryBadge->height()) << c.what;
        EXPECT_EQ(shownRow->height(), ordinaryRow->height()) << c.what;
    }
    harness->saveSnapshot(QStringLiteral("settings-request-huge-status"));
}

} // namespace
