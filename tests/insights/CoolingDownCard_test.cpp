/*
 * Checks the cooling-down card's countdown. secondsUntilReset gives the whole seconds from an
 * instant to the next quarter hour of Unix time, and countdownText turns them into minutes and
 * padded seconds. The last test drives the form without arguments through the clock that
 * IsolatedTest's useTestClock installs, which setNow and advance then move.
 */
#include "tests/support/TestEnvironment.h"
#include "WexloBar/insights/CoolingDownCard.h"

#include <QTimeZone>

namespace {

// Builds a UTC instant on one fixed day, so each case differs only by its time of day.
QDateTime utc(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2025, 1, 6), QTime(h, m, s, ms), QTimeZone::utc());
}

class CoolingDownCardTest : public IsolatedTest {};

} // namespace

TEST(CoolingDownCountdownTest, SecondsToTheNextQuarterHour)
{
    struct Case {
        QDateTime now;
        int seconds;
    };
    // Fractions of a second are dropped, not rounded up. At 12:47:26 the next quarter is 13:00:00,
    // which is 12*60 + 34 = 754 s away. At 12:14:59.500 the half second left counts as 0, and at
    // 12:15:00.400 the result is 899. The last case lies before the Unix epoch, where Unix time is
    // negative, and still yields 60.
    const Case cases[] = {
        {utc(12, 14, 59, 500), 0},
        {utc(12, 14, 59, 0), 1},
        {utc(12, 15, 0, 0), 900},
        {utc(12, 15, 0, 400), 899},
        {utc(12, 47, 26), 754},
        {utc(23, 59, 59, 999), 0},
        {QDateTime(QDate(1969, 12, 31), QTime(23, 59, 0), QTimeZone::utc()), 60},
    };
    for (const Case &c : cases)
        EXPECT_EQ(CoolingDownCard::secondsUntilReset(c.now), c.seconds) << c.now.toString(Qt::ISODateWithMs).toStdString();
}

TEST(CoolingDownCountdownTest, CountdownTextIsMinutesAndPaddedSeconds)
{
    // The minutes are not padded and the seconds always have two digits: 754 = 12*60 + 34 gives
    // 12:34.
    EXPECT_EQ(CoolingDownCard::countdownText(754), QStringLiteral("12:34"));
    EXPECT_EQ(CoolingDownCard::countdownText(900), QStringLiteral("15:00"));
    EXPECT_EQ(CoolingDownCard::countdownText(5), QStringLiteral("0:05"));
    EXPECT_EQ(CoolingDownCard::countdownText(0), QStringLiteral("0:00"));
    EXPECT_EQ(CoolingDownCard::countdownText(899), QStringLiteral("14:59"));
}

// The clock starts in a zone with a half-hour offset of +05:30, so a quarter hour counted in local
// time would coincide with UTC's only by chance.
TEST_F(CoolingDownCardTest, CountdownReadsTheCurrentClock)
{
    // Quarter hours are of Unix time, whatever the local zone.
    TestClock &clock = useTestClock(utc(12, 14, 59, 500).toTimeZone(QTimeZone("Asia/Kolkata")));
    EXPECT_EQ(CoolingDownCard::countdownText(CoolingDownCard::secondsUntilReset()), QStringLiteral("0:00"));
    clock.setNow(utc(12, 15, 0, 0));
    EXPECT_EQ(CoolingDownCard::countdownText(CoolingDownCard::secondsUntilReset()), QStringLiteral("15:00"));
    // Advancing one second past 12:15:00 leaves 899 s, which is 14:59.
    clock.advance(std::chrono::milliseconds(1000));
    EXPECT_EQ(CoolingDownCard::countdownText(CoolingDownCard::secondsUntilReset()), QStringLiteral("14:59"));
    clock.setNow(utc(12, 47, 26));
    EXPECT_EQ(CoolingDownCard::countdownText(CoolingDownCard::secondsUntilReset()), QStringLiteral("12:34"));
}
