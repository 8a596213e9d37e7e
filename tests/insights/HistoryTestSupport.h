#pragma once

#include "tests/insights/InsightsTestSupport.h"
#include "WexloBar/engine/IncidentLogDocument.h"
#include "WexloBar/platform/HostedServices.h"

#include <QCoroTimer>
#include <QLocale>
#include <QSet>

#include <ctime>

// The History tab in a fixed time zone (TZ) and the en_US locale for one test: day titles,
// times and day boundaries come out the same on every machine.
class FixedZoneAndLocale
{
public:
    explicit FixedZoneAndLocale(const char *zone)
        : m_previousZone(qgetenv("TZ")), m_hadZone(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    }
    ~FixedZoneAndLocale()
    {
        QLocale::setDefault(m_previousLocale);
        if (m_hadZone)
            qputenv("TZ", m_previousZone);
        else
            qunsetenv("TZ");
        tzset();
    }
    FixedZoneAndLocale(const FixedZoneAndLocale &) = delete;
    FixedZoneAndLocale &operator=(const FixedZoneAndLocale &) = delete;

private:
    QByteArray m_previousZone;
    bool m_hadZone;
    QLocale m_previousLocale;
};

// A document store in front of the test's real one that can hold each query until the test
// releases it (by its number, in any order), fail queries with a message of the test's
// choosing, and lists the paths written, in order.
class HistoryTestStore final : public DocumentStore
{
public:
    explicit HistoryTestStore(DocumentStore &backing) : m_backing(backing) {}

    QCoro::Task<> setData(DocumentPath path, FieldMap data, SetMode mode = SetMode::replace,
                          WriteDelivery delivery = WriteDelivery::now) override
    {
        writtenPaths.append(path.toString());
        auto task = m_backing.setData(std::move(path), std::move(data), mode, delivery);
        co_await task;
    }
    QCoro::Task<> updateData(DocumentPath path, FieldMap data, WriteDelivery delivery = WriteDelivery::now) override
    {
        writtenPaths.append(path.toString());
        auto task = m_backing.updateData(std::move(path), std::move(data), delivery);
        co_await task;
    }
    QCoro::Task<DocumentSnapshot> getDocument(DocumentPath path) override
    {
        auto task = m_backing.getDocument(std::move(path));
        co_return co_await task;
    }
    QCoro::Task<QString> addDocument(QString collection, FieldMap data, WriteDelivery delivery = WriteDelivery::now) override
    {
        auto task = m_backing.addDocument(std::move(collection), std::move(data), delivery);
        co_return co_await task;
    }
    QCoro::Task<QList<DocumentSnapshot>> getDocuments(Query query) override
    {
        const int number = int(queries.size());
        queries.append(query);
        while (holdQueries && !m_released.contains(number))
            co_await QCoro::sleepFor(std::chrono::milliseconds(5));
        if (queryFailure)
            throw HostedServiceError(QStringLiteral("DocumentStore"), HostedServiceError::Code::unavailable, *queryFailure);
        auto task = m_backing.getDocuments(std::move(query));
        co_return co_await task;
    }

    // Lets the held query with this number (0 for the first query made) run.
    void release(int number) { m_released.insert(number); }

    bool holdQueries = false;
    std::optional<QString> queryFailure;
    QList<Query> queries;
    QStringList writtenPaths;

private:
    DocumentStore &m_backing;
    QSet<int> m_released;
};

// The History tab's tests: the incident log in the test's store, a test clock at noon on
// Monday 6 January 2025 in a zone five hours west of UTC without daylight saving, en_US, and
// the maker API on a local test server.
class HistoryTest : public MakerApiTest
{
protected:
    void SetUp() override
    {
        zone = std::make_unique<FixedZoneAndLocale>("WXB5");
        MakerApiTest::SetUp();
        clock = &useTestClock(localTime(0, 12, 0));
        historyStore = std::make_unique<HistoryTestStore>(*store);
        HostedServices::setDocumentStore(historyStore.get());
    }
    void TearDown() override
    {
        MakerApiTest::TearDown();
        historyStore.reset();
        zone.reset();
    }

    // Local time on the test's Monday, `daysBack` days earlier.
    static QDateTime localTime(int daysBack, int hour, int minute)
    {
        return QDateTime(QDate(2025, 1, 6).addDays(-daysBack), QTime(hour, minute));
    }

    // One incident-log document as the engine writes it (fromStatus left out when empty),
    // under the id the engine would give it unless the test names one.
    void logChange(const QString &name, const QString &from, const QString &to, const QDateTime &when,
                   const QString &id = QString())
    {
        FieldMap fields{
            {QStringLiteral("serviceId"), FieldValue::text(IncidentLogDocument::serviceId(name))},
            {QStringLiteral("serviceName"), FieldValue::text(name)},
            {QStringLiteral("status"), FieldValue::text(to)},
            {QStringLiteral("timestamp"), FieldValue::timestamp(when)},
            {QStringLiteral("resolved"), FieldValue::boolean(to == QLatin1String("operational"))},
        };
        if (!from.isEmpty())
            fields.insert(QStringLiteral("fromStatus"), FieldValue::text(from));
        logDocument(id.isEmpty() ? documentIdFor(name, to, when) : id, fields);
    }
    void logDocument(const QString &id, const FieldMap &fields)
    {
        runTask(sqliteStore->setData({QString::fromLatin1(IncidentLogDocument::collection), id}, fields));
    }
    static QString documentIdFor(const QString &name, const QString &to, const QDateTime &when)
    {
        return IncidentLogDocument::serviceId(name) + QLatin1Char('_') + to + QLatin1Char('_')
            + when.toString(QStringLiteral("yyyy_M_d_H_m"));
    }

    // The test fixture of the History tab: Acme Cloud degraded at 10:00, into a major outage
    // at 10:20 and back at 11:05 today; Beta DB in a partial outage at 23:59 yesterday, logged
    // without "fromStatus"; a document without "timestamp" and one whose "timestamp" is text.
    void logFixture()
    {
        logChange(QStringLiteral("Acme Cloud"), QStringLiteral("operational"), QStringLiteral("degraded"), localTime(0, 10, 0));
        logChange(QStringLiteral("Acme Cloud"), QStringLiteral("degraded"), QStringLiteral("major_outage"), localTime(0, 10, 20));
        logChange(QStringLiteral("Acme Cloud"), QStringLiteral("major_outage"), QStringLiteral("operational"), localTime(0, 11, 5));
        logChange(QStringLiteral("Beta DB"), QString(), QStringLiteral("partial_outage"), localTime(1, 23, 59));
        logDocument(QStringLiteral("no_timestamp"), {{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("Gamma"))},
                                                     {QStringLiteral("status"), FieldValue::text(QStringLiteral("degraded"))}});
        logDocument(QStringLiteral("text_timestamp"), {{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("Delta"))},
                                                       {QStringLiteral("status"), FieldValue::text(QStringLiteral("degraded"))},
                                                       {QStringLiteral("timestamp"), FieldValue::text(QStringLiteral("2025-01-06T15:00:00Z"))}});
    }

    // How often a usage event was counted (only while someone is signed in).
    qint64 taps(const QString &event)
    {
        const DocumentSnapshot doc = storedDocument(QStringLiteral("feature_analytics"), event);
        const std::optional<FieldValue> total = doc.exists ? doc.field(QStringLiteral("totalTaps")) : std::nullopt;
        return total ? total->integerValue().value_or(0) : 0;
    }
    // The usage events counted so far, in the order they were counted.
    QStringList usageEvents() const
    {
        QStringList events;
        for (const QString &path : historyStore->writtenPaths) {
            if (path.startsWith(QLatin1String("feature_analytics/")))
                events.append(path.section(QLatin1Char('/'), 1));
        }
        return events;
    }

    std::unique_ptr<FixedZoneAndLocale> zone;
    TestClock *clock = nullptr;
    std::unique_ptr<HistoryTestStore> historyStore;
};
