/*
 * Checks how StatusManager::recordIncidents turns status changes into documents of the
 * "global_incidents" collection, and how IncidentLogDocument builds their ids. An id joins the
 * lowercased service name (spaces turned to underscores), the new status key and the local year,
 * month, day and hour, all unpadded. Changes of one service to one status within one hour
 * therefore merge into one document. Writes start on a later event-loop turn, so logged() spins
 * the loop before reading the store, and ids() sorts the results so completion order does not
 * matter. Changes to unknown, names that would form a path, and failed writes leave nothing
 * stored; rejected names are reported on one escaped [incidents] line.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/engine/IncidentLogDocument.h"
#include "WexloBar/engine/StatusMonitor.h"

namespace {

// 14:05 local time on 7 March 2025.
const QDateTime kLocalNow(QDate(2025, 3, 7), QTime(14, 5));

// Builds an event with a fresh UUID, stamped kLocalNow; the stored timestamp comes from the test
// clock instead, as the one-hour test shows.
IncidentEvent change(const char *name, ServiceStatus from, ServiceStatus to)
{
    return {QUuid::createUuid(), QString::fromUtf8(name), from, to, kLocalNow};
}

class IncidentLogTest : public HostedServicesTest
{
protected:
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        clock = &useTestClock(kLocalNow);
        monitor = std::make_unique<StatusManager>(StatusManager::StartMode::noTasks);
    }
    void TearDown() override
    {
        monitor.reset();
        HostedServicesTest::TearDown();
    }
    QList<DocumentSnapshot> logged()
    {
        spinEventLoop(std::chrono::milliseconds(50)); // the writes start at the next turn
        return storedCollection(QStringLiteral("global_incidents"));
    }
    QStringList ids(const QList<DocumentSnapshot> &documents)
    {
        QStringList list;
        for (const DocumentSnapshot &d : documents)
            list.append(d.documentId);
        list.sort();
        return list;
    }

    TestClock *clock = nullptr;
    std::unique_ptr<StatusManager> monitor;
};

} // namespace

TEST(IncidentLogDocumentTest, IdsAreServiceStatusAndUnpaddedLocalHour)
{
    // Local times at half past the given hour on 2025 dates, turned into the parts the id uses.
    const auto at = [](int month, int day, int hour) {
        return IncidentLogDocument::DateParts::of(QDateTime(QDate(2025, month, day), QTime(hour, 30)));
    };
    struct Case {
        const char *name;
        ServiceStatus status;
        IncidentLogDocument::DateParts parts;
        const char *id;
    };
    // Only spaces become underscores (two spaces give two), letters are lowercased, and every
    // other character (tab, quote, percent sign) is kept; "%3" stays literal text.
    const QList<Case> cases{
        {"Acme Cloud", ServiceStatus::majorOutage, at(3, 7, 14), "acme_cloud_major_outage_2025_3_7_14"},
        {"Acme Cloud", ServiceStatus::operational, at(3, 7, 9), "acme_cloud_operational_2025_3_7_9"},
        {"Data  Hub", ServiceStatus::partialOutage, at(12, 31, 0), "data__hub_partial_outage_2025_12_31_0"},
        {"Q.Pay-It\t", ServiceStatus::degraded, at(10, 1, 23), "q.pay-it\t_degraded_2025_10_1_23"},
        {"x'); DROP", ServiceStatus::degraded, at(1, 1, 1), "x');_drop_degraded_2025_1_1_1"},
        {"Evil%3", ServiceStatus::majorOutage, at(3, 7, 14), "evil%3_major_outage_2025_3_7_14"},
        {"%1%2 Up %6", ServiceStatus::degraded, at(3, 7, 14), "%1%2_up_%6_degraded_2025_3_7_14"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IncidentLogDocument::documentId(QString::fromUtf8(c.name), c.status, c.parts), QString::fromUtf8(c.id)) << c.name;

    // A slash anywhere, or a whole name of "." or "..", gives no id at all; "..x" is accepted.
    for (const char *pathLike : {"Status/Page", "/", ".", ".."})
        EXPECT_FALSE(IncidentLogDocument::documentId(QString::fromUtf8(pathLike), ServiceStatus::degraded, at(3, 7, 14))) << pathLike;
    EXPECT_TRUE(IncidentLogDocument::documentId(QStringLiteral("..x"), ServiceStatus::degraded, at(3, 7, 14)));
}

TEST_F(IncidentLogTest, ThreeChangesOfOneBatchAreMergedIntoTheirDocuments)
{
    monitor->recordIncidents({
        change("Acme Cloud", ServiceStatus::operational, ServiceStatus::majorOutage),
        change("Beta", ServiceStatus::degraded, ServiceStatus::operational),
        change("Gamma", ServiceStatus::majorOutage, ServiceStatus::partialOutage),
    });
    EXPECT_EQ(store->writeCalls, 0); // started, not yet run
    const QList<DocumentSnapshot> documents = logged();
    // Three distinct services, each getting its own document for hour 14.
    EXPECT_EQ(ids(documents), (QStringList{"acme_cloud_major_outage_2025_3_7_14", "beta_operational_2025_3_7_14",
                                           "gamma_partial_outage_2025_3_7_14"}));
    // The full stored map: serviceId is the name part of the id, both statuses appear as keys, and
    // resolved is false because the new status is not operational.
    const FieldMap acme{
        {QStringLiteral("serviceId"), FieldValue::text(QStringLiteral("acme_cloud"))},
        {QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("Acme Cloud"))},
        {QStringLiteral("fromStatus"), FieldValue::text(QStringLiteral("operational"))},
        {QStringLiteral("status"), FieldValue::text(QStringLiteral("major_outage"))},
        {QStringLiteral("timestamp"), FieldValue::timestamp(kLocalNow)},
        {QStringLiteral("resolved"), FieldValue::boolean(false)},
    };
    EXPECT_EQ(storedDocument(QStringLiteral("global_incidents"), QStringLiteral("acme_cloud_major_outage_2025_3_7_14")).data, acme);
    const FieldMap beta = storedDocument(QStringLiteral("global_incidents"), QStringLiteral("beta_operational_2025_3_7_14")).data;
    // A change back to operational is stored as resolved.
    EXPECT_EQ(beta.value(QStringLiteral("resolved")), FieldValue::boolean(true));
    EXPECT_EQ(beta.value(QStringLiteral("fromStatus")), FieldValue::text(QStringLiteral("degraded")));
    const FieldMap gamma = storedDocument(QStringLiteral("global_incidents"), QStringLiteral("gamma_partial_outage_2025_3_7_14")).data;
    EXPECT_EQ(gamma.value(QStringLiteral("status")), FieldValue::text(QStringLiteral("partial_outage")));
    EXPECT_EQ(gamma.value(QStringLiteral("resolved")), FieldValue::boolean(false));
}

TEST_F(IncidentLogTest, AChangeToUnknownWritesNothing)
{
    monitor->recordIncidents({change("Acme Cloud", ServiceStatus::operational, ServiceStatus::unknown)});
    EXPECT_TRUE(logged().isEmpty());
    EXPECT_EQ(store->writeCalls, 0);
}

TEST_F(IncidentLogTest, ChangesWithinOneHourShareTheirDocument)
{
    // Seeds the 14:00-hour document with an unrelated field, to show that writes merge into what
    // is there rather than replace it.
    runTask(sqliteStore->setData({QStringLiteral("global_incidents"), QStringLiteral("acme_cloud_major_outage_2025_3_7_14")},
                                 {{QStringLiteral("note"), FieldValue::text(QStringLiteral("kept"))}}));
    monitor->recordIncidents({change("Acme Cloud", ServiceStatus::operational, ServiceStatus::majorOutage)});
    logged();
    clock->advance(std::chrono::minutes(40));
    // 40 minutes later it is 14:45, the same hour, so the same document is updated: fromStatus and
    // timestamp take the new values and note survives.
    monitor->recordIncidents({change("Acme Cloud", ServiceStatus::degraded, ServiceStatus::majorOutage)});
    const QList<DocumentSnapshot> documents = logged();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0].data.value(QStringLiteral("fromStatus")), FieldValue::text(QStringLiteral("degraded")));
    EXPECT_EQ(documents[0].data.value(QStringLiteral("timestamp")), FieldValue::timestamp(kLocalNow.addSecs(40 * 60)));
    EXPECT_EQ(documents[0].data.value(QStringLiteral("note")), FieldValue::text(QStringLiteral("kept")));

    clock->advance(std::chrono::minutes(20)); // 15:05: a new hour, a new document
    monitor->recordIncidents({change("Acme Cloud", ServiceStatus::degraded, ServiceStatus::majorOutage)});
    EXPECT_EQ(ids(logged()), (QStringList{"acme_cloud_major_outage_2025_3_7_14", "acme_cloud_major_outage_2025_3_7_15"}));
}

TEST_F(IncidentLogTest, ANameThatWouldMakeAPathWritesNothingAndSaysSo)
{
    ConsoleCapture console;
    // Two path-like names and one good name arrive in one batch: each bad name is skipped with a
    // line of its own, and the good change is still written.
    monitor->recordIncidents({
        change("Status/Page", ServiceStatus::operational, ServiceStatus::majorOutage),
        change("..", ServiceStatus::operational, ServiceStatus::degraded),
        change("Acme Cloud", ServiceStatus::operational, ServiceStatus::degraded),
    });
    EXPECT_EQ(ids(logged()), QStringList{"acme_cloud_degraded_2025_3_7_14"});
    int lines = 0;
    for (const QString &line : console.lines())
        lines += line.startsWith(QStringLiteral("[incidents]"));
    EXPECT_EQ(lines, 2);
    // The rejected name is quoted in its line.
    EXPECT_TRUE(console.contains(QStringLiteral("\"Status/Page\"")));
}

TEST_F(IncidentLogTest, FailedWritesAreDropped)
{
    // A failed write is not retried: exactly one write is attempted, and nothing appears after
    // writes work again.
    store->failWrites = true;
    monitor->recordIncidents({change("Acme Cloud", ServiceStatus::operational, ServiceStatus::degraded)});
    EXPECT_TRUE(waitUntil([&] { return store->writeCalls == 1; }));
    store->failWrites = false;
    EXPECT_TRUE(logged().isEmpty());
}

TEST_F(IncidentLogTest, NamesWithPlaceMarkersGetDocumentsOfTheirOwn)
{
    // "%3" once stood for the year: "Evil%3" in 2025 became the id of "Evil2025".
    monitor->recordIncidents({
        change("Evil%3", ServiceStatus::operational, ServiceStatus::majorOutage),
        change("Evil2025", ServiceStatus::operational, ServiceStatus::majorOutage),
    });
    const QList<DocumentSnapshot> documents = logged();
    // The literal %3 name and the name holding the year must map to two documents, each keeping
    // its own serviceName.
    EXPECT_EQ(ids(documents), (QStringList{"evil%3_major_outage_2025_3_7_14", "evil2025_major_outage_2025_3_7_14"}));
    QStringList names;
    for (const DocumentSnapshot &d : documents)
        names.append(*d.data.value(QStringLiteral("serviceName")).textValue());
    names.sort();
    EXPECT_EQ(names, (QStringList{"Evil%3", "Evil2025"}));
}

TEST_F(IncidentLogTest, ANameWithControlCharactersIsLoggedEscapedOnOneLine)
{
    ConsoleCapture console;
    // The name carries an escape sequence, a slash, a newline and text copying the log prefix; the
    // slash alone makes it unusable as an id.
    monitor->recordIncidents({change("Evil\x1b[2J/\n[incidents] forged line", ServiceStatus::operational, ServiceStatus::majorOutage)});
    logged();
    const QStringList lines = console.lines().filter(QStringLiteral("[incidents]"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(lines[0], QStringLiteral("[incidents] not logging the change of \"Evil\\u001b[2J/\\n[incidents] forged line\": "
                                       "its name cannot form a document id"));
}
