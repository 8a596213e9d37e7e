/*
 * Pins down how ProxyResponseDecoder turns a JSON body into either a ProxyResponse or a
 * DecodingError. A body needs last_updated and a services array, and every service entry needs
 * text fields and a known category. One bad value anywhere fails the whole body. Helpers build a
 * well-formed service and wrap services into a document, so each test changes only the field it is
 * about. Status texts are kept as received and mapped to ServiceStatus only on request. Absent or
 * null components differ from an empty array, and encode output decodes back.
 */
#include "WexloBar/engine/ProxyResponseDecoder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace {

// The default category is one the decoder accepts, so a document built from these entries decodes
// unless a test overrides a field.
QJsonObject service(const QString &name, const QString &category = QStringLiteral("Cloud & Hosting"))
{
    return {{"name", name}, {"status", "operational"}, {"message", ""}, {"incidentURL", "https://status.example.com"}, {"category", category}};
}

// An undefined lastUpdated leaves the key out entirely, whereas a JSON null value is inserted as a
// null. The failure cases test both.
QByteArray document(const QJsonArray &services, const QJsonValue &lastUpdated = QStringLiteral("2025-01-01T10:00:00Z"))
{
    QJsonObject root{{"services", services}};
    if (!lastUpdated.isUndefined())
        root.insert("last_updated", lastUpdated);
    return QJsonDocument(root).toJson();
}

// Reports only which alternative the decode result holds; the error's details are ignored here.
bool decodes(const QByteArray &body)
{
    return std::holds_alternative<ProxyResponse>(ProxyResponseDecoder::decode(body));
}

// On a decoding error, records a gtest failure with the error's description and returns an empty
// ProxyResponse, so the calling test continues and fails on its own checks.
ProxyResponse decoded(const QByteArray &body)
{
    auto result = ProxyResponseDecoder::decode(body);
    if (auto *error = std::get_if<DecodingError>(&result))
        ADD_FAILURE() << error->description().toStdString();
    return std::holds_alternative<ProxyResponse>(result) ? std::get<ProxyResponse>(result) : ProxyResponse{};
}

} // namespace

TEST(ProxyResponseDecoder, EmptyServiceListDecodes)
{
    // An empty services array is valid and still yields last_updated.
    const ProxyResponse r = decoded(document({}));
    EXPECT_TRUE(r.services.isEmpty());
    EXPECT_EQ(r.lastUpdated, QStringLiteral("2025-01-01T10:00:00Z"));
}

TEST(ProxyResponseDecoder, WholeDocumentFailsOnAnyBadValue)
{
    struct Case { const char *what; QByteArray body; };
    QJsonObject noName = service("A");
    noName.remove("name");
    QJsonObject nullMessage = service("A");
    nullMessage.insert("message", QJsonValue::Null);
    QJsonObject numericStatus = service("A");
    numericStatus.insert("status", 1);
    QJsonObject badComponent = service("A");
    // A component entry without a status fails the whole body, not just that service.
    badComponent.insert("components", QJsonArray{QJsonObject{{"name", "API"}}});
    QJsonObject componentsObject = service("A");
    componentsObject.insert("components", QJsonObject{});

    // Each case breaks a single rule of an otherwise valid body, and every one must yield an
    // error.
    const std::vector<Case> cases{
        {"no last_updated", document({service("A")}, QJsonValue(QJsonValue::Undefined))},
        {"numeric last_updated", document({service("A")}, 1735725600)},
        {"null last_updated", document({service("A")}, QJsonValue::Null)},
        {"services not an array", QJsonDocument(QJsonObject{{"last_updated", "x"}, {"services", QJsonObject{}}}).toJson()},
        {"no services", QJsonDocument(QJsonObject{{"last_updated", "x"}}).toJson()},
        {"missing name", document({noName})},
        {"null message", document({nullMessage})},
        {"numeric status", document({numericStatus})},
        {"component without status", document({badComponent})},
        {"components as object", document({componentsObject})},
        {"not JSON", "<html>"},
        {"top-level array", "[]"},
    };
    for (const Case &c : cases)
        EXPECT_FALSE(decodes(c.body)) << c.what;
}

TEST(ProxyResponseDecoder, OneUnknownCategoryAmongAHundredFailsAll)
{
    // Category matching is exact. A lowercase spelling, an unlisted name and the empty string are
    // all rejected.
    for (const QString &bad : {QStringLiteral("cloud & hosting"), QStringLiteral("Gaming"), QString()}) {
        QJsonArray services;
        for (int i = 0; i < 100; ++i)
            services.append(service(QStringLiteral("S%1").arg(i), i == 57 ? bad : QStringLiteral("Payments")));
        auto result = ProxyResponseDecoder::decode(document(services));
        ASSERT_TRUE(std::holds_alternative<DecodingError>(result)) << bad.toStdString();
        EXPECT_EQ(std::get<DecodingError>(result).path, QStringLiteral("services[57].category"));
    }
}

TEST(ProxyResponseDecoder, ComponentsAbsentNullAndEmptyDiffer)
{
    QJsonObject absent = service("A");
    QJsonObject null = service("B");
    // A null components value decodes like an absent one, to no value. An empty array decodes to a
    // present, empty list.
    null.insert("components", QJsonValue::Null);
    QJsonObject empty = service("C");
    empty.insert("components", QJsonArray{});
    QJsonObject some = service("D");
    // The extra key inside the component is ignored.
    some.insert("components", QJsonArray{QJsonObject{{"name", "API"}, {"status", "major_outage"}, {"extra", 1}}});

    const ProxyResponse r = decoded(document({absent, null, empty, some}));
    ASSERT_EQ(r.services.size(), 4);
    EXPECT_FALSE(r.services[0].components.has_value());
    EXPECT_FALSE(r.services[1].components.has_value());
    ASSERT_TRUE(r.services[2].components.has_value());
    EXPECT_TRUE(r.services[2].components->isEmpty());
    ASSERT_EQ(r.services[3].components->size(), 1);
    EXPECT_EQ(r.services[3].components->at(0).name, QStringLiteral("API"));
    EXPECT_EQ(r.services[3].components->at(0).status, QStringLiteral("major_outage"));
}

TEST(ProxyResponseDecoder, ExtraKeysIgnoredAndOrderKept)
{
    QJsonObject a = service("Zeta", "Social & Media");
    a.insert("logo", "x");
    QJsonObject b = service("Alpha", "AI & Machine Learning");
    // Unknown keys at the top level and in a service are ignored. Services keep array order, Zeta
    // before Alpha, rather than being sorted.
    QJsonObject root{{"last_updated", "2025-01-01T10:00:00Z"}, {"services", QJsonArray{a, b}}, {"version", 3}};
    const ProxyResponse r = decoded(QJsonDocument(root).toJson());
    ASSERT_EQ(r.services.size(), 2);
    EXPECT_EQ(r.services[0].name, QStringLiteral("Zeta"));
    EXPECT_EQ(r.services[0].category, ServiceCategory::socialMedia);
    EXPECT_EQ(r.services[1].name, QStringLiteral("Alpha"));
    EXPECT_EQ(r.services[1].category, ServiceCategory::aiMl);
}

TEST(ProxyResponseDecoder, StatusTextsAreNotValidatedAndCaseSensitive)
{
    struct Case { const char *text; ServiceStatus status; };
    // Any status text decodes. Only the exact lowercase raw values map to a ServiceStatus, and
    // every other spelling, the empty string and a leading space map to unknown.
    const Case cases[] = {
        {"operational", ServiceStatus::operational}, {"degraded", ServiceStatus::degraded},
        {"partial_outage", ServiceStatus::partialOutage}, {"major_outage", ServiceStatus::majorOutage},
        {"unknown", ServiceStatus::unknown}, {"Operational", ServiceStatus::unknown},
        {"MAJOR_OUTAGE", ServiceStatus::unknown}, {"", ServiceStatus::unknown},
        {" operational", ServiceStatus::unknown}, {"weird", ServiceStatus::unknown},
    };
    for (const Case &c : cases) {
        QJsonObject s = service("A");
        s.insert("status", QString::fromUtf8(c.text));
        const ProxyResponse r = decoded(document({s}));
        ASSERT_EQ(r.services.size(), 1);
        // The raw status text is stored unchanged, whatever it maps to.
        EXPECT_EQ(r.services[0].status, QString::fromUtf8(c.text));
        EXPECT_EQ(r.services[0].serviceStatus(), c.status) << c.text;
    }
}

TEST(ServiceModels, StatusAndCategoryTables)
{
    // Only the partial and major outage statuses count as outages.
    EXPECT_FALSE(ServiceStatuses::isOutage(ServiceStatus::degraded));
    EXPECT_FALSE(ServiceStatuses::isOutage(ServiceStatus::unknown));
    EXPECT_TRUE(ServiceStatuses::isOutage(ServiceStatus::partialOutage));
    EXPECT_TRUE(ServiceStatuses::isOutage(ServiceStatus::majorOutage));
    // The empty text has no raw status here, though serviceStatus maps it to unknown.
    EXPECT_EQ(ServiceStatuses::fromRawValue(QStringLiteral("")), std::nullopt);

    const auto &all = ServiceCategories::allCases();
    EXPECT_EQ(all.front(), ServiceCategory::cloudHosting);
    EXPECT_EQ(all.back(), ServiceCategory::socialMedia);
    // Every category round-trips through its raw text.
    for (ServiceCategory c : all)
        EXPECT_EQ(ServiceCategories::fromRawValue(ServiceCategories::rawValue(c)), c);
    EXPECT_EQ(ServiceCategories::rawValue(ServiceCategory::cicd), QStringLiteral("CI/CD & Version Control"));
}

TEST(ProxyResponseDecoder, EncodeRoundTrips)
{
    ProxyResponse original;
    original.lastUpdated = QStringLiteral("2025-01-01T10:00:00Z");
    ProxyService s;
    s.name = QStringLiteral("GitHub");
    s.status = QStringLiteral("degraded");
    s.category = ServiceCategory::cicd;
    s.components = QList<ServiceComponent>{{QStringLiteral("API"), QStringLiteral("operational")}};
    original.services = {s};
    // Encodes a response and decodes the bytes again, checking that name, category and component
    // survive.
    const ProxyResponse back = decoded(ProxyResponseDecoder::encode(original));
    ASSERT_EQ(back.services.size(), 1);
    EXPECT_EQ(back.services[0].name, s.name);
    EXPECT_EQ(back.services[0].category, s.category);
    EXPECT_EQ(back.services[0].components->at(0).name, QStringLiteral("API"));
}
