/*
 * Tests ServiceRequestSubmitter. The submitter checks a service name, keeps a limit of one request
 * per local day through a date stored in UserDefaults, and writes a request document to the hosted
 * store. Each submission runs as a QCoro task wrapped by captureOutcome, which turns the two
 * exception types the submitter throws into fields of an Outcome. The fixture switches the process
 * to a fixed zone west of UTC and installs a test clock, so 'today' is decided by local dates that
 * differ from UTC dates. relaunchDefaults and reopenDefaults check that the stored stamp survives
 * a fresh read of the settings file.
 */
#include "WexloBar/settings/ServiceRequestSubmitter.h"

#include "WexloBar/platform/Tasks.h"
#include "tests/support/TestHostedServices.h"

#include <QByteArray>

#include <gtest/gtest.h>

#include <ctime>
#include <optional>

using namespace std::chrono_literals;

namespace {

using Code = ServiceRequestSubmitter::SubmitError::Code;

// Records how one submission ended: with a refusal from the submitter's own checks, with a store
// error, or with neither.
struct Outcome
{
    bool done = false;
    std::optional<Code> refusal;
    QString refusalText;
    std::optional<HostedServiceError> storeError;

    // Requires done as well, so an Outcome whose task never finished does not read as a success.
    bool succeeded() const { return done && !refusal && !storeError; }
};

// Awaits the submission and records how it ended; exceptions of any other type propagate out of
// the task. done is set after either catch, so a refusal and a store error both count as finished.
QCoro::Task<> captureOutcome(QCoro::Task<> submission, Outcome &outcome)
{
    try {
        co_await submission;
    } catch (const ServiceRequestSubmitter::SubmitError &error) {
        outcome.refusal = error.code();
        outcome.refusalText = error.errorDescription();
    } catch (const HostedServiceError &error) {
        outcome.storeError = error;
    }
    outcome.done = true;
}

// Runs the submitter in a zone west of UTC, where a late local evening is already the next
// day in UTC, so a limit kept on the UTC day would show.
class ServiceRequestSubmitterTest : public HostedServicesTest
{
protected:
    // TZ is saved before it is changed so that TearDown can restore it exactly, including the case
    // where it was unset. tzset makes the C library read TZ again. It runs before the base SetUp
    // and before the clock is set, so every local time built afterwards uses the new zone.
    void SetUp() override
    {
        m_previousZone = qgetenv("TZ");
        m_hadZone = qEnvironmentVariableIsSet("TZ");
        qputenv("TZ", "WXB5"); // UTC-5, no daylight saving
        tzset();
        HostedServicesTest::SetUp();
        // The test clock starts at 10:00 local on 1 March, the time the first test's stamp is
        // later compared with.
        clock = &useTestClock(localTime(1, 10, 0));
    }

    void TearDown() override
    {
        // The standard defaults are detached before reset() destroys the reopened instance, so
        // they never point at a deleted object.
        HostedServicesTest::TearDown();
        UserDefaults::setStandard(nullptr);
        reopened.reset();
        // Restores TZ, or unsets it if it was unset, then calls tzset so that later tests see the
        // original zone.
        if (m_hadZone)
            qputenv("TZ", m_previousZone);
        else
            qunsetenv("TZ");
        tzset();
    }

    // Local time on day `day` of March 2025.
    static QDateTime localTime(int day, int hour, int minute)
    {
        // Qt::LocalTime resolves in the zone set by SetUp, five hours behind UTC.
        return QDateTime(QDate(2025, 3, day), QTime(hour, minute), Qt::LocalTime);
    }

    Outcome submit(const QString &name, const QString &url = QStringLiteral("https://status.foo.example"))
    {
        Outcome outcome;
        // captureOutcome writes into this local outcome, which is returned once runTask has driven
        // the submission.
        runTask(captureOutcome(submitter.submit(name, url), outcome));
        return outcome;
    }

    std::optional<QDateTime> stamp() const
    {
        return UserDefaults::standard().dateValue(ServiceRequestSubmitter::lastRequestKey);
    }

    // The settings file as the next launch reads it.
    void relaunchDefaults()
    {
        // The standard pointer is cleared before the assignment replaces reopened, so it never
        // refers to the instance the assignment destroys.
        UserDefaults::setStandard(nullptr);
        reopened = reopenDefaults();
        UserDefaults::setStandard(reopened.get());
    }

    ServiceRequestSubmitter submitter;
    TestClock *clock = nullptr;
    std::unique_ptr<UserDefaults> reopened;

private:
    QByteArray m_previousZone;
    bool m_hadZone = false;
};

TEST_F(ServiceRequestSubmitterTest, OneRequestPerLocalDayWithTheLimitCheckedFirst)
{
    signIn(QStringLiteral("anon-7"));

    const Outcome first = submit(QStringLiteral("Foo"));
    ASSERT_TRUE(first.succeeded());
    const QList<DocumentSnapshot> afterFirst = storedCollection(ServiceRequestSubmitter::collection);
    ASSERT_EQ(afterFirst.size(), 1);
    // The document holds exactly five fields: requestedAt comes from the test clock and deviceID
    // from the signed-in user id.
    EXPECT_EQ(afterFirst.first().data,
              (FieldMap{{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("Foo"))},
                        {QStringLiteral("statusPageURL"), FieldValue::text(QStringLiteral("https://status.foo.example"))},
                        {QStringLiteral("requestedAt"), FieldValue::timestamp(localTime(1, 10, 0))},
                        {QStringLiteral("deviceID"), FieldValue::text(QStringLiteral("anon-7"))},
                        {QStringLiteral("status"), FieldValue::text(QStringLiteral("pending"))}}));
    ASSERT_TRUE(stamp().has_value());
    EXPECT_EQ(*stamp(), localTime(1, 10, 0));

    // 23:59 local is 04:59 UTC of the next day, and still the same local day; after a relaunch too.
    clock->setNow(localTime(1, 23, 59));
    relaunchDefaults();
    // The stamp read back from the reopened file still counts as today.
    EXPECT_TRUE(submitter.hasSubmittedToday());
    const Outcome late = submit(QStringLiteral("Bar"));
    ASSERT_EQ(late.refusal, Code::dailyLimitReached);
    EXPECT_EQ(late.refusalText, QStringLiteral("You've already submitted a request today. Try again tomorrow."));
    // An empty name is refused for the limit, not for being empty, which shows that the limit is
    // checked before the name.
    EXPECT_EQ(submit(QString()).refusal, Code::dailyLimitReached);
    EXPECT_EQ(storedCollection(ServiceRequestSubmitter::collection).size(), 1);

    // Half a minute into 2 March the limit no longer applies, so the empty name is now refused for
    // itself.
    clock->setNow(localTime(2, 0, 30));
    const Outcome empty = submit(QString());
    ASSERT_EQ(empty.refusal, Code::emptyName);
    EXPECT_EQ(empty.refusalText, QStringLiteral("Please enter a service name."));

    // A failed write passes on the store's error, leaves the stamp at the previous day and clears
    // isSubmitting, so a later attempt on the same day is not blocked.
    store->failWrites = true;
    const Outcome failed = submit(QStringLiteral("Bar"));
    ASSERT_TRUE(failed.storeError.has_value());
    EXPECT_EQ(failed.storeError->message(), QStringLiteral("simulated write failure"));
    EXPECT_EQ(*stamp(), localTime(1, 10, 0));
    EXPECT_FALSE(submitter.isSubmitting());

    store->failWrites = false;
    clock->setNow(localTime(2, 9, 15));
    ASSERT_TRUE(submit(QStringLiteral("Bar")).succeeded());
    EXPECT_EQ(*stamp(), localTime(2, 9, 15));
    EXPECT_EQ(storedCollection(ServiceRequestSubmitter::collection).size(), 2);
}

TEST_F(ServiceRequestSubmitterTest, OnlyAStoredDateOfTodayCounts)
{
    // stored is put under the key as it is; an invalid QVariant means the key is absent.
    struct Case
    {
        const char *what;
        QVariant stored; // invalid: nothing stored
        QDateTime now;
        bool today;
    };
    // Only a date value whose local day equals the clock's local day counts; a stamp after now,
    // the date as text, or a number reads as not today. 21:00 local is 02:00 UTC of the next day,
    // so the two 21:00 cases give different answers for a UTC day and a local day.
    const Case cases[] = {
        {"nothing stored", QVariant(), localTime(1, 12, 0), false},
        {"yesterday just before midnight", localTime(1, 23, 59), localTime(2, 0, 1), false},
        {"today at midnight", localTime(2, 0, 0), localTime(2, 23, 59), true},
        {"today late, already tomorrow in UTC", localTime(2, 21, 0), localTime(2, 21, 30), true},
        {"today late, seen early next morning", localTime(2, 21, 0), localTime(3, 3, 0), false},
        {"in the future after a clock change", localTime(5, 9, 0), localTime(2, 9, 0), false},
        {"the date as text", QStringLiteral("2025-03-02T10:00:00"), localTime(2, 12, 0), false},
        {"a number", QVariant(qint64(1740909600)), localTime(2, 12, 0), false},
    };
    for (const Case &c : cases) {
        // Clears the key first, so a value from the previous case does not carry over.
        defaults->remove(ServiceRequestSubmitter::lastRequestKey);
        if (c.stored.isValid())
            ASSERT_TRUE(defaults->setObject(ServiceRequestSubmitter::lastRequestKey, c.stored)) << c.what;
        clock->setNow(c.now);
        EXPECT_EQ(submitter.hasSubmittedToday(), c.today) << c.what;
        // The same through the file, as the next launch reads it.
        std::unique_ptr<UserDefaults> again = reopenDefaults();
        UserDefaults::setStandard(again.get());
        EXPECT_EQ(submitter.hasSubmittedToday(), c.today) << c.what << " (read back)";
        UserDefaults::setStandard(defaults.get());
    }
}

TEST_F(ServiceRequestSubmitterTest, ATextUnderTheKeyBlocksNothing)
{
    // A string under the key is not a date, so it does not block the submission and is replaced by
    // the clock's date at 10:00.
    defaults->setString(ServiceRequestSubmitter::lastRequestKey, localTime(1, 9, 0).toString(Qt::ISODate));
    ASSERT_TRUE(submit(QStringLiteral("Foo")).succeeded());
    EXPECT_EQ(storedCollection(ServiceRequestSubmitter::collection).size(), 1);
    ASSERT_TRUE(stamp().has_value());
    EXPECT_EQ(*stamp(), localTime(1, 10, 0));
}

TEST_F(ServiceRequestSubmitterTest, NamesAndAddressesAreStoredAsGivenAndSignedOutIsUnknown)
{
    struct Case
    {
        const char *what;
        QString name;
        QString url;
        std::optional<QString> user;
        QString deviceID;
    };
    // Names and addresses are stored without trimming, and a user id of nullopt gives deviceID
    // 'unknown'. Each case removes the stamp first so the daily limit does not refuse cases two to
    // four.
    const Case cases[] = {
        {"spaces only", QStringLiteral("   "), QStringLiteral("https://s.example"), QStringLiteral("anon-1"), QStringLiteral("anon-1")},
        {"tabs and a line break kept", QStringLiteral("\tFoo Bar\n"), QStringLiteral(" https://s.example "), QStringLiteral("anon-1"), QStringLiteral("anon-1")},
        {"empty address", QStringLiteral("Foo"), QString(), QStringLiteral("anon-1"), QStringLiteral("anon-1")},
        {"signed out", QStringLiteral("Foo"), QStringLiteral("https://s.example"), std::nullopt, QStringLiteral("unknown")},
    };
    for (const Case &c : cases) {
        defaults->remove(ServiceRequestSubmitter::lastRequestKey);
        auth.userId = c.user;
        const qsizetype before = storedCollection(ServiceRequestSubmitter::collection).size();
        ASSERT_TRUE(submit(c.name, c.url).succeeded()) << c.what;
        const QList<DocumentSnapshot> documents = storedCollection(ServiceRequestSubmitter::collection);
        ASSERT_EQ(documents.size(), before + 1) << c.what;
        DocumentSnapshot written;
        // Earlier cases' documents stay in the collection, so this case's document is picked out
        // by its two texts.
        for (const DocumentSnapshot &d : documents) {
            if (d.field(QStringLiteral("serviceName")) == FieldValue::text(c.name)
                && d.field(QStringLiteral("statusPageURL")) == FieldValue::text(c.url))
                written = d;
        }
        ASSERT_TRUE(written.exists) << c.what;
        // Always five fields, even when the address is empty or the user is signed out.
        EXPECT_EQ(written.data.size(), 5) << c.what;
        EXPECT_EQ(written.field(QStringLiteral("deviceID")), FieldValue::text(c.deviceID)) << c.what;
    }
}

TEST_F(ServiceRequestSubmitterTest, ASubmissionThatStartsDuringAWriteIsRefusedForTheDay)
{
    signIn(QStringLiteral("anon-7"));
    Outcome first;
    Outcome second;
    // The store writes on its own thread, so the first submission is still waiting for it
    // when the second starts.
    startTaskNow([&]() -> QCoro::Task<> { co_await captureOutcome(submitter.submit(QStringLiteral("Foo"), QString()), first); });
    // isSubmitting is already true while the store works, and the second submission started now is
    // refused with the daily-limit code instead of waiting.
    EXPECT_TRUE(submitter.isSubmitting());
    startTaskNow([&]() -> QCoro::Task<> { co_await captureOutcome(submitter.submit(QStringLiteral("Bar"), QString()), second); });
    ASSERT_TRUE(waitUntil([&] { return first.done && second.done; }, 5s));

    EXPECT_TRUE(first.succeeded());
    EXPECT_EQ(second.refusal, Code::dailyLimitReached);
    EXPECT_EQ(storedCollection(ServiceRequestSubmitter::collection).size(), 1);
    EXPECT_FALSE(submitter.isSubmitting());
}

TEST_F(ServiceRequestSubmitterTest, ARefusalIsEquatableAndSaysItsText)
{
    using Error = ServiceRequestSubmitter::SubmitError;
    // Errors compare equal by code, what() gives the same description as errorDescription, and
    // shared() returns one instance each time.
    EXPECT_EQ(Error(Code::emptyName), Error(Code::emptyName));
    EXPECT_FALSE(Error(Code::emptyName) == Error(Code::dailyLimitReached));
    EXPECT_STREQ(Error(Code::emptyName).what(), "Please enter a service name.");
    EXPECT_EQ(&ServiceRequestSubmitter::shared(), &ServiceRequestSubmitter::shared());
}

} // namespace
