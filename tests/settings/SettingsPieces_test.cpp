/*
 * Unit tests for small settings pieces that run without a QML engine. They cover the status
 * badge's text and tone, the conversion of a store document into a CustomRequest, the webhook
 * checklist model, and SettingsController's static texts. Each table-driven test runs its cases
 * through one function and tags a failure with the case's description.
 */
#include "WexloBar/engine/ServiceRequestRecord.h"
#include "WexloBar/settings/CustomRequest.h"
#include "WexloBar/settings/RequestStatusStyle.h"
#include "WexloBar/settings/SettingsController.h"
#include "WexloBar/settings/WebhookChecklistModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(RequestStatusStyleTest, EveryWordIsCapitalisedAndOnlyTheExactTextsAreGreenOrRed)
{
    struct Case
    {
        const char *what;
        QString status;
        QString text;
        QString tone;
    };
    // Only the exact lowercase 'added' and 'rejected' are green and red; any other text, including
    // their capitalised forms, is orange. The display text upper-cases each word's first letter,
    // lower-cases the rest and keeps the whitespace, so 'PENDING' shows as 'Pending'. A first
    // character stored as a surrogate pair stays whole, and the letter after it stays lowercase.
    const Case cases[] = {
        {"pending", QStringLiteral("pending"), QStringLiteral("Pending"), QStringLiteral("orange")},
        {"added", QStringLiteral("added"), QStringLiteral("Added"), QStringLiteral("green")},
        {"rejected", QStringLiteral("rejected"), QStringLiteral("Rejected"), QStringLiteral("red")},
        {"capital first letter", QStringLiteral("Added"), QStringLiteral("Added"), QStringLiteral("orange")},
        {"all capitals", QStringLiteral("PENDING"), QStringLiteral("Pending"), QStringLiteral("orange")},
        {"rejected in capitals", QStringLiteral("REJECTED"), QStringLiteral("Rejected"), QStringLiteral("orange")},
        {"several words, white space kept", QStringLiteral("in  REVIEW\tnow"), QStringLiteral("In  Review\tNow"),
         QStringLiteral("orange")},
        {"leading space", QStringLiteral(" added"), QStringLiteral(" Added"), QStringLiteral("orange")},
        {"empty", QString(), QString(), QStringLiteral("orange")},
        {"letters beyond ASCII", QStringLiteral("éTÉ ÜBER"), QStringLiteral("Été Über"), QStringLiteral("orange")},
        {"a letter outside the BMP first", QStringLiteral("\U0001D400x"), QStringLiteral("\U0001D400x"),
         QStringLiteral("orange")},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RequestStatusStyle::displayText(c.status), c.text) << c.what;
        EXPECT_EQ(RequestStatusStyle::tone(c.status), c.tone) << c.what;
    }
}

TEST(CustomRequestTest, ADocumentWithoutATextNameIsNoRequestAndAStatusThatIsNoTextIsPending)
{
    // Builds an existing document with id r1 around the given fields.
    auto document = [](FieldMap data) { return DocumentSnapshot{QStringLiteral("r1"), true, std::move(data)}; };
    const FieldValue name = FieldValue::text(QStringLiteral("Datadog"));
    struct Case
    {
        const char *what;
        DocumentSnapshot document;
        std::optional<CustomRequest> request;
    };
    // serviceName must be a text value, though an empty one still counts; a missing or non-text
    // status becomes 'pending'.
    const Case cases[] = {
        {"name and status", document({{QStringLiteral("serviceName"), name}, {QStringLiteral("status"), FieldValue::text(QStringLiteral("added"))}}),
         CustomRequest{QStringLiteral("r1"), QStringLiteral("Datadog"), QStringLiteral("added")}},
        {"no status", document({{QStringLiteral("serviceName"), name}}),
         CustomRequest{QStringLiteral("r1"), QStringLiteral("Datadog"), QStringLiteral("pending")}},
        {"a Bool status", document({{QStringLiteral("serviceName"), name}, {QStringLiteral("status"), FieldValue::boolean(true)}}),
         CustomRequest{QStringLiteral("r1"), QStringLiteral("Datadog"), QStringLiteral("pending")}},
        {"an empty name is a name", document({{QStringLiteral("serviceName"), FieldValue::text(QString())}}),
         CustomRequest{QStringLiteral("r1"), QString(), QStringLiteral("pending")}},
        {"no name", document({{QStringLiteral("status"), FieldValue::text(QStringLiteral("added"))}}), std::nullopt},
        {"a number as the name", document({{QStringLiteral("serviceName"), FieldValue::integer(7)}}), std::nullopt},
        {"no data", DocumentSnapshot{QStringLiteral("r1"), true, {}}, std::nullopt},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CustomRequest::fromDocument(c.document), c.request) << c.what;
}

TEST(WebhookChecklistModelTest, RowsAreSortedTickedByTheFilterAndChangeInPlace)
{
    WebhookChecklistModel checklist;
    QAbstractItemModelTester tester(&checklist, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy resets(&checklist, &QAbstractItemModel::modelReset);
    // Duplicates collapse to one row, the order Alpha, Zed, alpha puts capitals before lowercase,
    // and a ticked name that is not in the list ('Gone') adds no row.
    checklist.update({QStringLiteral("Zed"), QStringLiteral("alpha"), QStringLiteral("Alpha"), QStringLiteral("Zed")},
                     {QStringLiteral("Zed"), QStringLiteral("Gone")});
    ASSERT_EQ(checklist.count(), 3);
    EXPECT_EQ(checklist.rows().at(0), (WebhookChecklistRow{QStringLiteral("Alpha"), false}));
    EXPECT_EQ(checklist.rows().at(1), (WebhookChecklistRow{QStringLiteral("Zed"), true}));
    EXPECT_EQ(checklist.rows().at(2), (WebhookChecklistRow{QStringLiteral("alpha"), false}));

    QSignalSpy changed(&checklist, &QAbstractItemModel::dataChanged);
    // The same three names arrive in another order, so the rows stay and only the two whose tick
    // changes emit dataChanged.
    checklist.update({QStringLiteral("alpha"), QStringLiteral("Zed"), QStringLiteral("Alpha")}, {QStringLiteral("alpha")});
    EXPECT_EQ(changed.count(), 2); // Zed unticked, alpha ticked
    EXPECT_EQ(resets.count(), 0);

    QSignalSpy asked(&checklist, &WebhookChecklistModel::toggleRequested);
    // toggle is checked here only for the signal it emits, which carries the name.
    checklist.toggle(QStringLiteral("Zed"));
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.first().first().toString(), QStringLiteral("Zed"));
}

TEST(SettingsControllerTest, IntervalChoicesVersionAndSupportAddress)
{
    EXPECT_EQ(SettingsController::intervalLabels(),
              QStringList({QStringLiteral("2 minutes"), QStringLiteral("5 minutes"), QStringLiteral("15 minutes"), QStringLiteral("30 minutes")}));
    // An empty version falls back to 1.0.0, and every version gets a 'v' prefix.
    EXPECT_EQ(SettingsController::versionText(QString()), QStringLiteral("v1.0.0"));
    EXPECT_EQ(SettingsController::versionText(QStringLiteral("2.3.1")), QStringLiteral("v2.3.1"));
    // Built from the test build's default web base plus /support.
    EXPECT_EQ(SettingsController::supportURL(), QUrl(QStringLiteral(WEXLOBAR_TEST_DEFAULT_WEB_BASE "/support")));
    EXPECT_TRUE(SettingsController::supportURL().isValid());
}

} // namespace
