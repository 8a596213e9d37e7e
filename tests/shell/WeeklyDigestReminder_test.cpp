#include "tests/support/TestEnvironment.h"
#include "WexloBar/shell/WeeklyDigestReminder.h"

#include <ctime>

namespace {

// Runs a test in a chosen local time zone.
class LocalZone
{
public:
    explicit LocalZone(const char *zone)
        : m_previous(qgetenv("TZ"))
        , m_hadPrevious(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~LocalZone()
    {
        if (m_hadPrevious)
            qputenv("TZ", m_previous);
        else
            qunsetenv("TZ");
        tzset();
    }

private:
    QByteArray m_previous;
    bool m_hadPrevious;
};

QDateTime local(int y, int m, int d, int h, int min, int s = 0)
{
    return QDateTime(QDate(y, m, d), QTime(h, min, s), Qt::LocalTime);
}

TEST(WeeklyDigestReminderTime, NextMondayAtNine)
{
    LocalZone zone("Europe/Berlin");
    struct Case
    {
        QDateTime now;
        QDateTime expected;
    };
    const Case cases[] = {
        {local(2025, 1, 6, 8, 59), local(2025, 1, 6, 9, 0)},     // Monday before nine: the same day
        {local(2025, 1, 6, 9, 0, 1), local(2025, 1, 13, 9, 0)},  // just after: a week later
        {local(2025, 1, 6, 9, 0, 0), local(2025, 1, 13, 9, 0)},  // at nine: the next one
        {local(2025, 1, 8, 15, 0), local(2025, 1, 13, 9, 0)},    // midweek
        {local(2025, 1, 12, 23, 59), local(2025, 1, 13, 9, 0)},  // Sunday night
        {local(2024, 12, 30, 10, 0), local(2025, 1, 6, 9, 0)},   // across the year
    };
    for (const Case &c : cases) {
        const QDateTime next = WeeklyDigestReminder::nextFireTime(c.now);
        EXPECT_EQ(next, c.expected) << qPrintable(c.now.toString(Qt::ISODate)) << " gave "
                                    << qPrintable(next.toString(Qt::ISODate));
        EXPECT_EQ(next.date().dayOfWeek(), Qt::Monday);
        EXPECT_EQ(next.time(), QTime(9, 0));
    }
}

TEST(WeeklyDigestReminderTime, StaysAtNineLocalAcrossDaylightSavingChanges)
{
    LocalZone zone("Europe/Berlin");
    // Clocks go forward on Sunday 30 March 2025 and back on Sunday 26 October 2025: the
    // reminder stays at 09:00 local, so the real gap is 167 and 169 hours.
    const QDateTime spring = WeeklyDigestReminder::nextFireTime(local(2025, 3, 24, 9, 30));
    EXPECT_EQ(spring, local(2025, 3, 31, 9, 0));
    EXPECT_EQ(spring.toUTC(), QDateTime(QDate(2025, 3, 31), QTime(7, 0), Qt::UTC));
    EXPECT_EQ(local(2025, 3, 24, 9, 0).secsTo(spring), 167 * 3600);

    const QDateTime autumn = WeeklyDigestReminder::nextFireTime(local(2025, 10, 20, 9, 30));
    EXPECT_EQ(autumn, local(2025, 10, 27, 9, 0));
    EXPECT_EQ(autumn.toUTC(), QDateTime(QDate(2025, 10, 27), QTime(8, 0), Qt::UTC));
    EXPECT_EQ(local(2025, 10, 20, 9, 0).secsTo(autumn), 169 * 3600);

    // A clock given in UTC is read as local time.
    EXPECT_EQ(WeeklyDigestReminder::nextFireTime(QDateTime(QDate(2025, 1, 6), QTime(7, 59), Qt::UTC)),
              local(2025, 1, 6, 9, 0));
}

class WeeklyDigestReminderTest : public IsolatedTest
{
};

TEST_F(WeeklyDigestReminderTest, DeliversOnceWhenTheWallClockPassesNineEvenAfterASuspend)
{
    LocalZone zone("Europe/Berlin");
    TestClock &clock = useTestClock(local(2025, 1, 3, 12, 0)); // a Friday
    int delivered = 0;
    WeeklyDigestReminder reminder([&] { ++delivered; });
    reminder.schedule();
    EXPECT_EQ(reminder.nextFire(), local(2025, 1, 6, 9, 0));

    reminder.check();
    EXPECT_EQ(delivered, 0);

    // The machine slept through Monday morning: the first check after waking delivers it.
    clock.setNow(local(2025, 1, 6, 11, 30));
    reminder.check();
    EXPECT_EQ(delivered, 1);
    EXPECT_EQ(reminder.nextFire(), local(2025, 1, 13, 9, 0));
    reminder.check();
    EXPECT_EQ(delivered, 1);

    EXPECT_EQ(WeeklyDigestReminder::identifier, QStringLiteral("weekly-digest"));
}

} // namespace
