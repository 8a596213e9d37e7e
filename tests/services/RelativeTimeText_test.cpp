/*
 * Checks that relative time text names at most the two largest non-zero units, with "days" taking
 * a plural but hr, min and sec never doing so, and that a moment later than the reference time
 * reads as zero seconds rather than a negative span.
 */
#include "WexloBar/services/RelativeTimeText.h"

#include <gtest/gtest.h>

TEST(RelativeTimeTextTest, TwoLargestUnits)
{
    struct Case { qint64 seconds; const char *text; };
    const Case cases[] = {
        {0, "0 sec"},       {1, "1 sec"},         {59, "59 sec"},          {60, "1 min"},
        {65, "1 min, 5 sec"}, {3599, "59 min, 59 sec"}, {3600, "1 hr"},       {3660, "1 hr, 1 min"},
        {7322, "2 hr, 2 min"}, {86400, "1 day"},    {90000, "1 day, 1 hr"}, {3 * 86400 + 7200, "3 days, 2 hr"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(RelativeTimeText::formatSeconds(c.seconds).toStdString(), c.text) << c.seconds;
}

TEST(RelativeTimeTextTest, AMomentAheadOfTheClockCountsAsNow)
{
    const QDateTime now(QDate(2025, 1, 6), QTime(12, 0), Qt::UTC);
    // A moment 30 seconds ahead clamps to "0 sec"; 125 seconds behind splits into 2 minutes and 5
    // seconds.
    EXPECT_EQ(RelativeTimeText::format(now.addSecs(30), now).toStdString(), "0 sec");
    EXPECT_EQ(RelativeTimeText::format(now.addSecs(-125), now).toStdString(), "2 min, 5 sec");
}
