/*
 * Tests ReviewPromptManager against a test clock and the stored defaults. A prompt is due when it
 * was never shown or was last shown at least 30 days ago, and no review has been submitted.
 * promptIfEligible raises the card 800 ms later and writes the stamp only at that moment.
 * submitReview writes one trimmed review to the reviews collection. Each test installs the test
 * clock before creating the manager and destroys the manager before the base teardown.
 */
#include "tests/support/TestHostedServices.h"
#include "WexloBar/shell/ReviewPromptManager.h"

#include <QRegularExpression>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

class ReviewPromptManagerTest : public HostedServicesTest
{
protected:
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        clock = &useTestClock();
        reviews = std::make_unique<ReviewPromptManager>();
    }
    void TearDown() override
    {
        reviews.reset();
        HostedServicesTest::TearDown();
    }

    // A negative argument gives a date in the future, as shownInTheFuture uses.
    QDateTime secondsAgo(qint64 seconds) const { return clock->now().addSecs(-seconds); }

    TestClock *clock = nullptr;
    std::unique_ptr<ReviewPromptManager> reviews;
};

// An empty optional leaves its key unset; submitted is a QVariant so that a value that is not a
// date can also be stored.
struct EligibilityCase
{
    const char *what;
    std::optional<qint64> shownSecondsAgo;
    std::optional<QVariant> submitted;
    bool prompts;
};

class ReviewEligibilityTest : public ReviewPromptManagerTest, public ::testing::WithParamInterface<EligibilityCase>
{
};

TEST_P(ReviewEligibilityTest, PromptsEveryThirtyDaysUntilAReviewIsSubmitted)
{
    const EligibilityCase &c = GetParam();
    if (c.shownSecondsAgo)
        defaults->setDate(ReviewPromptManager::promptShownAtKey, secondsAgo(*c.shownSecondsAgo));
    if (c.submitted) {
        ASSERT_TRUE(defaults->setObject(ReviewPromptManager::submittedAtKey, *c.submitted));
    }
    EXPECT_EQ(reviews->shouldPrompt(), c.prompts);
}

constexpr qint64 day = 86400;

// Exactly 30 days is due, while one hour less is not. A stamp in the future is not due. Any
// submittedAt value, even text, stops prompting, even when the prompt was last shown 60 days ago.
INSTANTIATE_TEST_SUITE_P(
    Cases, ReviewEligibilityTest,
    ::testing::Values(EligibilityCase{"neverShown", std::nullopt, std::nullopt, true},
                      EligibilityCase{"shown29Days23HoursAgo", 29 * day + 23 * 3600, std::nullopt, false},
                      EligibilityCase{"shown30DaysAgo", 30 * day, std::nullopt, true},
                      EligibilityCase{"shownInTheFuture", -day, std::nullopt, false},
                      EligibilityCase{"submitted", std::nullopt, QVariant(QDateTime(QDate(2024, 5, 1), QTime(9, 0))), false},
                      EligibilityCase{"submittedAsText", 60 * day, QVariant(QStringLiteral("x")), false}),
    [](const auto &info) { return std::string(info.param.what); });

// A stamp stored as text that is not a date counts as no stamp, so the prompt is due.
TEST_F(ReviewPromptManagerTest, AShownAtThatIsNoDateCountsAsNever)
{
    defaults->setString(ReviewPromptManager::promptShownAtKey, QStringLiteral("yesterday"));
    EXPECT_TRUE(reviews->shouldPrompt());
}

// Opened at t: at 790 ms nothing is raised and the old stamp stands. At 800 ms the card is raised
// once and the stamp reads t plus 800 ms when read back through reopenDefaults().
TEST_F(ReviewPromptManagerTest, TheCardIsRaisedEightHundredMillisecondsLaterAndStampedThen)
{
    const QDateTime lastShown = secondsAgo(30 * day);
    defaults->setDate(ReviewPromptManager::promptShownAtKey, lastShown);
    const QDateTime opened = clock->now();
    QSignalSpy raised(reviews.get(), &ReviewPromptManager::showReviewSheetChanged);
    reviews->promptIfEligible();
    clock->advance(790ms);
    EXPECT_EQ(raised.count(), 0);
    EXPECT_EQ(defaults->dateValue(ReviewPromptManager::promptShownAtKey), lastShown);
    clock->advance(10ms);
    EXPECT_EQ(raised.count(), 1);
    EXPECT_TRUE(reviews->showReviewSheet());
    EXPECT_EQ(reopenDefaults()->dateValue(ReviewPromptManager::promptShownAtKey), opened.addMSecs(800));
    // Stamped: the next opening does not ask again.
    EXPECT_FALSE(reviews->shouldPrompt());
    reviews->promptIfEligible();
    // The fresh stamp makes the prompt not due, so no new delay is scheduled.
    EXPECT_EQ(clock->sleeperCount(), 0u);
}

TEST_F(ReviewPromptManagerTest, TwoOpeningsWithinTheDelayBothRaiseTheSameCard)
{
    // With no stamp, each call is due. The calls at 0 ms and 300 ms raise the card at 800 ms and
    // again at 1100 ms, and the stamp ends at 1100 ms.
    QSignalSpy raised(reviews.get(), &ReviewPromptManager::showReviewSheetChanged);
    reviews->promptIfEligible();
    clock->advance(300ms);
    reviews->promptIfEligible();
    clock->advance(500ms);
    EXPECT_EQ(raised.count(), 1);
    clock->advance(300ms);
    EXPECT_EQ(raised.count(), 2);
    EXPECT_TRUE(reviews->showReviewSheet());
    EXPECT_EQ(defaults->dateValue(ReviewPromptManager::promptShownAtKey), clock->now());
}

// A submission means no delay is scheduled. Without it, one delay is scheduled, but destroying the
// manager before the delay runs out means no stamp is ever written.
TEST_F(ReviewPromptManagerTest, NothingWhenNotDueOrWhenTheManagerIsGone)
{
    defaults->setString(ReviewPromptManager::submittedAtKey, QStringLiteral("x"));
    reviews->promptIfEligible();
    EXPECT_EQ(clock->sleeperCount(), 0u);

    defaults->remove(ReviewPromptManager::submittedAtKey);
    reviews->promptIfEligible();
    EXPECT_EQ(clock->sleeperCount(), 1u);
    reviews.reset();
    clock->advance(1s);
    EXPECT_FALSE(defaults->contains(ReviewPromptManager::promptShownAtKey));
}

// Setting the sheet directly shows it even though a review was submitted, and writes no stamp.
TEST_F(ReviewPromptManagerTest, TheSettingsEntryShowsTheCardAtOnceWithoutAStamp)
{
    defaults->setString(ReviewPromptManager::submittedAtKey, QStringLiteral("x"));
    reviews->setShowReviewSheet(true);
    EXPECT_TRUE(reviews->showReviewSheet());
    EXPECT_FALSE(defaults->contains(ReviewPromptManager::promptShownAtKey));
}

// The stored review has exactly six fields. The comment and username are trimmed at both ends,
// while the inner newline is kept. deviceId is the signed-in user's id, and the local submittedAt
// equals the clock's time.
TEST_F(ReviewPromptManagerTest, ASubmissionAddsOneTrimmedReviewAndStampsTheTime)
{
    signIn(QStringLiteral("user-7"));
    runTask(reviews->submitReview(3, QStringLiteral("\n Great\nwork  "), QStringLiteral("  Ada \n")));
    const QList<DocumentSnapshot> stored = storedCollection(QStringLiteral("reviews"));
    ASSERT_EQ(stored.size(), 1);
    const DocumentSnapshot &review = stored.first();
    EXPECT_EQ(review.data.size(), 6);
    EXPECT_EQ(review.field(QStringLiteral("deviceId")), FieldValue::text(QStringLiteral("user-7")));
    EXPECT_EQ(review.field(QStringLiteral("rating")), FieldValue::integer(3));
    EXPECT_EQ(review.field(QStringLiteral("comment")), FieldValue::text(QStringLiteral("Great\nwork")));
    EXPECT_EQ(review.field(QStringLiteral("username")), FieldValue::text(QStringLiteral("Ada")));
    EXPECT_EQ(review.field(QStringLiteral("featured")), FieldValue::boolean(false));
    const std::optional<FieldValue> submittedAt = review.field(QStringLiteral("submittedAt"));
    ASSERT_TRUE(submittedAt);
    EXPECT_EQ(submittedAt->kind(), FieldValue::Kind::timestamp); // the store's own time
    EXPECT_EQ(reopenDefaults()->dateValue(ReviewPromptManager::submittedAtKey), clock->now());
    EXPECT_FALSE(reviews->shouldPrompt());
}

// Without a signed-in user, each review gets its own uppercase UUID as deviceId, and a
// whitespace-only comment is stored as empty text.
TEST_F(ReviewPromptManagerTest, WithoutAUserEachReviewCarriesAFreshUppercaseUuid)
{
    runTask(reviews->submitReview(5, QStringLiteral(" \n\t "), QString()));
    runTask(reviews->submitReview(1, QString(), QStringLiteral("Bo")));
    const QList<DocumentSnapshot> stored = storedCollection(QStringLiteral("reviews"));
    ASSERT_EQ(stored.size(), 2);
    const QRegularExpression uuid(QStringLiteral("^[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"));
    QStringList ids;
    for (const DocumentSnapshot &review : stored) {
        const QString id = review.field(QStringLiteral("deviceId"))->textValue().value_or(QString());
        EXPECT_TRUE(uuid.match(id).hasMatch()) << id.toStdString();
        ids << id;
        if (review.field(QStringLiteral("rating")) == FieldValue::integer(5)) {
            EXPECT_EQ(review.field(QStringLiteral("comment")), FieldValue::text(QString()));
        }
    }
    EXPECT_NE(ids.at(0), ids.at(1));
}

// With writes failing, exactly one write is attempted and nothing is stored, yet the local
// submittedAt is still set, so prompting stops.
TEST_F(ReviewPromptManagerTest, AFailingStoreIsSwallowedAndStillStopsThePrompt)
{
    store->failWrites = true;
    runTask(reviews->submitReview(4, QStringLiteral("ok"), QString()));
    EXPECT_TRUE(storedCollection(QStringLiteral("reviews")).isEmpty());
    EXPECT_EQ(store->writeCalls, 1);
    EXPECT_EQ(defaults->dateValue(ReviewPromptManager::submittedAtKey), clock->now());
    EXPECT_FALSE(reviews->shouldPrompt());
}

} // namespace
