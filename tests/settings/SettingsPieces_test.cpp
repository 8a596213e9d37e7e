#include "WexloBar/engine/ServiceRequestRecord.h"
#include "WexloBar/settings/CustomRequest.h"
#include "WexloBar/settings/RequestStatusStyle.h"
#include "WexloBar/settings/TrimSpacesAndTabs.h"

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

TEST(TrimSpacesAndTabsTest, OnlySpacesAndTabsAtTheEndsGo)
{
    struct Case
    {
        const char *what;
        QString text;
        QString trimmed;
    };
    const Case cases[] = {
        {"spaces and tabs", QStringLiteral("\tDatadog  "), QStringLiteral("Datadog")},
        {"inner white space stays", QStringLiteral(" Pager \t Duty "), QStringLiteral("Pager \t Duty")},
        {"line breaks stay", QStringLiteral("\nDatadog\r\n"), QStringLiteral("\nDatadog\r\n")},
        {"a line break inside the spaces", QStringLiteral(" \n "), QStringLiteral("\n")},
        {"other white space stays", QStringLiteral("\u00a0x\u2003"), QStringLiteral("\u00a0x\u2003")},
        {"only spaces and tabs", QStringLiteral(" \t "), QString()},
        {"empty", QString(), QString()},
    };
    for (const Case &c : cases)
        EXPECT_EQ(trimSpacesAndTabs(c.text), c.trimmed) << c.what;
}

TEST(CustomRequestTest, ADocumentWithoutATextNameIsNoRequestAndAStatusThatIsNoTextIsPending)
{
    auto document = [](FieldMap data) { return DocumentSnapshot{QStringLiteral("r1"), true, std::move(data)}; };
    const FieldValue name = FieldValue::text(QStringLiteral("Datadog"));
    struct Case
    {
        const char *what;
        DocumentSnapshot document;
        std::optional<CustomRequest> request;
    };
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

} // namespace
