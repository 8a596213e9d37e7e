/*
 * Drives the review card's QML view end to end: tests load it in a QmlTestHarness whose monitor
 * has a ReviewPromptManager child, click stars and buttons by object name, and check the text, the
 * geometry, the dismissed count and what the store double received. SetUp builds the harness
 * before the manager, which is parented to the harness's monitor, and TearDown drops the harness
 * before the hosted-services base. loadSheet creates the dismissals spy, so it must run before any
 * count is read. The frame subclass loads the whole popover instead and reaches the card through
 * the reviewSlot loader, which follows the manager's showReviewSheet flag.
 */
#include "PopoverTestSupport.h"

#include "tests/support/Samples.h"
#include "tests/support/TestHostedServices.h"
#include "WexloBar/shell/ReviewPromptManager.h"

#include <QPointer>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// The review card in a real engine, with a real store behind the hosted-services doubles.
class ReviewSheetTest : public HostedServicesTest
{
protected:
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        harness = std::make_unique<QmlTestHarness>();
        // Parented to the monitor, the manager is what the monitor's reviewManager lookup returns
        // to the view. The raw pointer is not to be used once the harness and its monitor are
        // gone.
        reviews = new ReviewPromptManager(&harness->monitor());
    }
    void TearDown() override
    {
        // The harness is reset before the base's TearDown, so the view and its monitor are gone
        // before the hosted-services doubles are.
        harness.reset();
        HostedServicesTest::TearDown();
    }

    // Loads the card alone at 380 by 500, the size the geometry checks assume: a card width of 380
    // and a bottom edge at 500. The spy is made only when the view loaded, so a test that asserts
    // on the returned item never reads a null dismissals.
    QQuickItem *loadSheet()
    {
        QQuickItem *sheet = harness->loadView(QStringLiteral("WexloBar.Shell"), QStringLiteral("ReviewSheet"),
                                              harness->withMonitor(), QSize(380, 500));
        if (sheet)
            dismissals = std::make_unique<QSignalSpy>(sheet, SIGNAL(dismissed()));
        harness->settle(350ms); // the card has slid up
        return sheet;
    }
    // A missing item and a hidden one both count as not shown, so a false result holds whether the
    // item is absent from the tree or present but invisible.
    bool isShown(const QString &objectName) const
    {
        QQuickItem *found = harness->findItem(objectName);
        return found && found->isVisible();
    }
    // A click on the dimmed area above the card.
    void clickBackdrop() { harness->click(harness->item(QStringLiteral("reviewBackdrop")), Qt::LeftButton, QPointF(190, 30)); }
    // Looked up again on each call, since the frame tests can replace the card and its form with a
    // fresh one.
    QObject *form() const { return harness->findObject(QStringLiteral("reviewForm")); }

    std::unique_ptr<QmlTestHarness> harness;
    ReviewPromptManager *reviews = nullptr;
    // Null until loadSheet has loaded a view; the frame tests never set it.
    std::unique_ptr<QSignalSpy> dismissals;
};

TEST_F(ReviewSheetTest, AStarOpensTheFormAndTheReviewIsSentAsItStoodAtTheStart)
{
    // The signed-in id is what the stored review carries as deviceId further down.
    signIn(QStringLiteral("user-3"));
    ASSERT_TRUE(loadSheet());
    EXPECT_EQ(harness->text(QStringLiteral("reviewHeading")), QStringLiteral("Enjoying WexloBar?"));
    EXPECT_EQ(harness->text(QStringLiteral("reviewSubheading")), QStringLiteral("Your feedback helps others discover the app."));
    EXPECT_EQ(harness->text(QStringLiteral("submitReviewButtonLabel")), QStringLiteral("Pick a star rating first"));
    EXPECT_FALSE(harness->item(QStringLiteral("submitReviewButton"))->isEnabled());
    EXPECT_FALSE(isShown(QStringLiteral("reviewFields")));
    // The card stands on the bottom edge over the dimmed popover.
    QQuickItem *card = harness->item(QStringLiteral("reviewCard"));
    // 500 is the view height given to loadSheet, so the card's bottom edge sits flush with the
    // window's.
    EXPECT_DOUBLE_EQ(card->y() + card->height(), 500);
    EXPECT_EQ(card->width(), 380);
    harness->saveSnapshot(QStringLiteral("ReviewSheet-form"));

    // A disabled button does nothing.
    harness->click(QStringLiteral("submitReviewButton"));
    EXPECT_EQ(store->writeCalls, 0);

    harness->click(QStringLiteral("star3"));
    // The settle lets the fields' reveal finish before sizes and scales are read.
    harness->settle(350ms);
    EXPECT_EQ(form()->property("rating").toInt(), 3);
    EXPECT_EQ(harness->text(QStringLiteral("submitReviewButtonLabel")), QStringLiteral("Submit Review"));
    EXPECT_TRUE(harness->item(QStringLiteral("submitReviewButton"))->isEnabled());
    EXPECT_TRUE(colorNear(harness->property(QStringLiteral("submitReviewButton"), "color").value<QColor>(), QColor(0x5e, 0x5c, 0xe6)));
    ASSERT_TRUE(isShown(QStringLiteral("reviewFields")));
    EXPECT_EQ(harness->property(QStringLiteral("reviewName"), "placeholderText").toString(), QStringLiteral("Your name (optional)"));
    EXPECT_EQ(harness->property(QStringLiteral("reviewComment"), "placeholderText").toString(),
              QStringLiteral("What do you think? (optional)"));
    EXPECT_EQ(harness->property(QStringLiteral("reviewComment"), "textFormat").toInt(), int(Qt::PlainText));
    EXPECT_DOUBLE_EQ(card->y() + card->height(), 500); // it grew upwards
    // Every star up to and including the chosen one is enlarged to 1.1, and the ones past it stay
    // at 1.0: here star1 to star3 for a rating of 3.
    for (const char *star : {"star1", "star2", "star3"})
        EXPECT_DOUBLE_EQ(harness->item(QString::fromLatin1(star))->childItems().first()->scale(), 1.1) << star;
    EXPECT_DOUBLE_EQ(harness->item(QStringLiteral("star4"))->childItems().first()->scale(), 1.0);

    // Three lines are kept for the comment, however short it is.
    const qreal commentHeight = harness->item(QStringLiteral("reviewCommentScroll"))->height();
    // Both values carry leading and trailing spaces and line breaks. The stored review shows them
    // trimmed to "Ada" and "Great\nwork", with the inner break kept.
    harness->item(QStringLiteral("reviewName"))->setProperty("text", QStringLiteral("  Ada \n"));
    harness->item(QStringLiteral("reviewComment"))->setProperty("text", QStringLiteral("\n Great\nwork  "));
    harness->settle(20ms);
    // An equal height shows that the two-line comment did not shrink the scroll area.
    EXPECT_EQ(harness->item(QStringLiteral("reviewCommentScroll"))->height(), commentHeight);
    EXPECT_GT(commentHeight, 3 * 12);
    harness->saveSnapshot(QStringLiteral("ReviewSheet-filled"));

    // The opacity before the press is the reference for the dimmed check during the submission.
    const qreal readyOpacity = harness->item(QStringLiteral("submitReviewButton"))->opacity();
    // Held writes keep the submission open until releaseWrites, so the busy state can be
    // inspected.
    store->holdWrites = true;
    harness->click(QStringLiteral("submitReviewButton"));
    harness->settle(20ms);
    EXPECT_TRUE(form()->property("submitting").toBool());
    EXPECT_TRUE(isShown(QStringLiteral("submitReviewButtonSpinner")));
    EXPECT_FALSE(harness->item(QStringLiteral("submitReviewButton"))->isEnabled());
    // Busy and dimmed as a disabled button is.
    EXPECT_LT(harness->item(QStringLiteral("submitReviewButton"))->opacity(), readyOpacity);
    EXPECT_FALSE(harness->item(QStringLiteral("notNowButton"))->isEnabled());
    harness->saveSnapshot(QStringLiteral("ReviewSheet-submitting"));
    // Under way: the backdrop, "Not now" and a second press do nothing; the fields stay
    // editable, but the review carries what they held when it started.
    clickBackdrop();
    harness->click(QStringLiteral("notNowButton"));
    harness->click(QStringLiteral("submitReviewButton"));
    harness->item(QStringLiteral("reviewName"))->setProperty("text", QStringLiteral("Zed"));
    harness->click(QStringLiteral("star5"));
    EXPECT_EQ(dismissals->count(), 0);
    // A single write: the second press started no other. The stored fields show that the name
    // change and star5 made after the press never reached it.
    EXPECT_EQ(store->writeCalls, 1);

    store->releaseWrites();
    // The thanks view appears only once the held write has completed.
    ASSERT_TRUE(waitUntil([&] { return isShown(QStringLiteral("reviewThanks")); }, 3s));
    EXPECT_FALSE(isShown(QStringLiteral("reviewFormContent")));
    EXPECT_EQ(harness->text(QStringLiteral("thanksTitle")), QStringLiteral("Thanks for the feedback!"));
    EXPECT_EQ(harness->text(QStringLiteral("thanksDetail")), QStringLiteral("It means a lot to an indie app."));
    EXPECT_EQ(harness->text(QStringLiteral("reviewDoneButtonLabel")), QStringLiteral("Done"));
    harness->settle(50ms);
    harness->saveSnapshot(QStringLiteral("ReviewSheet-thanks"));

    const QList<DocumentSnapshot> stored = storedCollection(QStringLiteral("reviews"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().field(QStringLiteral("rating")), FieldValue::integer(3));
    EXPECT_EQ(stored.first().field(QStringLiteral("username")), FieldValue::text(QStringLiteral("Ada")));
    EXPECT_EQ(stored.first().field(QStringLiteral("comment")), FieldValue::text(QStringLiteral("Great\nwork")));
    // The review goes out with featured false and with the signed-in id as deviceId.
    EXPECT_EQ(stored.first().field(QStringLiteral("featured")), FieldValue::boolean(false));
    EXPECT_EQ(stored.first().field(QStringLiteral("deviceId")), FieldValue::text(QStringLiteral("user-3")));
    // The submission also stamps a date in the defaults under submittedAtKey; the failing-store
    // test shows that it is written even when the store refuses.
    EXPECT_TRUE(defaults->dateValue(ReviewPromptManager::submittedAtKey));

    // Only Done dismisses here; the earlier backdrop and Not now clicks made during the submission
    // added nothing.
    harness->click(QStringLiteral("reviewDoneButton"));
    EXPECT_EQ(dismissals->count(), 1);
}

// What a paste puts into the name and the comment, less a NUL or half a surrogate pair, shows at
// once and is what the review carries.
TEST_F(ReviewSheetTest, PastedTextShowsAndIsSentWithoutWhatTheStoreCannotHold)
{
    ASSERT_TRUE(loadSheet());
    harness->click(QStringLiteral("star5"));
    harness->settle(350ms);
    // A one-character string holding NUL, not an empty string.
    const QString nul(QChar(0));
    struct Case
    {
        const char *what;
        const char *field;
        QString before;
        int at;
        QString pasted;
        QString shown;
    };
    // Each case sets a field's text, inserts at a character offset as a paste would, and gives the
    // text the field must then show. The lone low surrogate and each NUL are dropped, and
    // everything else stays: "Ada" with U+DC00 followed by " L." inserted at 3 becomes "Ada L.".
    const Case cases[] = {
        {"half a pair into the name", "reviewName", QStringLiteral("Ada"), 3, QString(QChar(0xDC00)) + QStringLiteral(" L."), QStringLiteral("Ada L.")},
        {"a NUL into the comment's middle", "reviewComment", QStringLiteral("Great\nwork"), 5, nul, QStringLiteral("Great\nwork")},
        {"a NUL and a line into the comment", "reviewComment", QStringLiteral("Great\nwork"), 10, QStringLiteral("\nthanks") + nul,
         QStringLiteral("Great\nwork\nthanks")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QQuickItem *field = harness->item(QString::fromLatin1(c.field));
        field->setProperty("text", c.before);
        // insert is invoked by name through the meta-object, as QML would call it on the text
        // field.
        QMetaObject::invokeMethod(field, "insert", Q_ARG(int, c.at), Q_ARG(QString, c.pasted));
        harness->settle(20ms);
        EXPECT_EQ(field->property("text").toString(), c.shown);
    }
    // The review is sent with the cleaned texts, not the pasted ones.
    harness->click(QStringLiteral("submitReviewButton"));
    ASSERT_TRUE(waitUntil([&] { return isShown(QStringLiteral("reviewThanks")); }, 3s));
    const QList<DocumentSnapshot> stored = storedCollection(QStringLiteral("reviews"));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored.first().field(QStringLiteral("username")), FieldValue::text(QStringLiteral("Ada L.")));
    EXPECT_EQ(stored.first().field(QStringLiteral("comment")), FieldValue::text(QStringLiteral("Great\nwork\nthanks")));
}

TEST_F(ReviewSheetTest, AFailingStoreEndsInTheSameThanksAndStillStamps)
{
    // Set before loading, so the one write that the submit makes is refused.
    store->failWrites = true;
    ASSERT_TRUE(loadSheet());
    harness->click(QStringLiteral("star1"));
    harness->click(QStringLiteral("submitReviewButton"));
    ASSERT_TRUE(waitUntil([&] { return isShown(QStringLiteral("reviewThanks")); }, 3s));
    EXPECT_TRUE(storedCollection(QStringLiteral("reviews")).isEmpty());
    // The stamp is read back through reopenDefaults, so it was written despite the failed store
    // write.
    EXPECT_TRUE(reopenDefaults()->dateValue(ReviewPromptManager::submittedAtKey));
    // After the submission the backdrop closes it.
    clickBackdrop();
    EXPECT_EQ(dismissals->count(), 1);
}

TEST_F(ReviewSheetTest, NotNowAndTheBackdropCloseTheFormWithoutWriting)
{
    ASSERT_TRUE(loadSheet());
    harness->click(QStringLiteral("notNowButton"));
    EXPECT_EQ(dismissals->count(), 1);
    harness->click(QStringLiteral("star2"));
    // A click on the card itself is not one on the backdrop.
    harness->click(harness->item(QStringLiteral("reviewGrabber")));
    EXPECT_EQ(dismissals->count(), 1);
    clickBackdrop();
    EXPECT_EQ(dismissals->count(), 2);
    // Neither way of closing writes to the store or stamps submittedAtKey.
    EXPECT_EQ(store->writeCalls, 0);
    EXPECT_FALSE(defaults->contains(ReviewPromptManager::submittedAtKey));
}

TEST_F(ReviewSheetTest, ALowerStarLowersTheRatingAndTheSameStarKeepsIt)
{
    ASSERT_TRUE(loadSheet());
    harness->click(QStringLiteral("star4"));
    // A second click on the same star keeps the rating at 4 rather than clearing it.
    harness->click(QStringLiteral("star4"));
    EXPECT_EQ(form()->property("rating").toInt(), 4);
    harness->click(QStringLiteral("star2"));
    EXPECT_EQ(form()->property("rating").toInt(), 2);
}

// The card as the popover frame shows it.
// The first star reshapes the form with a short motion: the card grows upwards over its
// buttons, which keep their place on the bottom edge.
TEST_F(ReviewSheetTest, TheFirstStarGrowsTheCardUpwardsOverItsButtons)
{
    ASSERT_TRUE(loadSheet());
    QQuickItem *card = harness->item(QStringLiteral("reviewCard"));
    QQuickItem *notNow = harness->item(QStringLiteral("notNowButton"));
    // The bottom edge in scene coordinates, so any movement of the button's ancestors shows up
    // too.
    const auto bottomOf = [&](QQuickItem *item) { return item->mapToScene(QPointF(0, item->height())).y(); };
    const qreal before = card->height();
    const qreal notNowBottom = bottomOf(notNow);

    harness->click(QStringLiteral("star2"));
    struct Sample
    {
        double height, notNowBottom;
    };
    // samplesOver records the card's height and the button's bottom across the 400 ms motion.
    const std::vector<Sample> samples = samplesOver(*harness, 400ms, [&] { return Sample{card->height(), bottomOf(notNow)}; });
    const qreal after = samples.back().height;
    EXPECT_GT(after, before + 40);
    bool between = false;
    for (const Sample &sample : samples) {
        // At least one sample must fall strictly between the start and end heights, with a 1 px
        // margin, which shows the change was animated rather than a jump.
        between = between || (sample.height > before + 1 && sample.height < after - 1);
        // Every sample keeps Not now's bottom within 1 px of where it started.
        EXPECT_NEAR(sample.notNowBottom, notNowBottom, 1.0);
    }
    EXPECT_TRUE(between);
    EXPECT_DOUBLE_EQ(card->y() + card->height(), 500);
}

// Loads the full popover frame, where the card is made and removed by the reviewSlot loader as the
// manager's flag changes.
class ReviewCardInFrameTest : public ReviewSheetTest
{
protected:
    QQuickItem *loadPopover() { return loadPopoverFrame(*harness); }
    // The loader's item, null while no card is shown.
    QQuickItem *sheet() const { return harness->property(QStringLiteral("reviewSlot"), "item").value<QQuickItem *>(); }
};

TEST_F(ReviewCardInFrameTest, RaisingTheFlagAgainKeepsTheCardAndANewShowingStartsAfresh)
{
    ASSERT_TRUE(loadPopover());
    reviews->setShowReviewSheet(true);
    harness->settle(350ms);
    QPointer<QQuickItem> shown = sheet();
    ASSERT_TRUE(shown);
    harness->saveSnapshot(QStringLiteral("ReviewSheet-in-popover"));
    harness->click(QStringLiteral("star3"));
    // Raising the flag while it is already up must not reload the card: the same item, with rating
    // 3 kept.
    reviews->setShowReviewSheet(true);
    harness->settle(50ms);
    EXPECT_EQ(sheet(), shown.data());
    EXPECT_EQ(form()->property("rating").toInt(), 3);

    // Counts the monitor's change notifications caused by closing the card; exactly one is
    // expected.
    QSignalSpy announced(&harness->monitor(), &StatusManager::changed);
    harness->click(QStringLiteral("notNowButton"));
    harness->settle(400ms); // it has slid away
    EXPECT_FALSE(reviews->showReviewSheet());
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(announced.count(), 1);
    reviews->setShowReviewSheet(true);
    harness->settle(50ms);
    ASSERT_TRUE(sheet());
    // A fresh card: the rating is back to 0.
    EXPECT_EQ(form()->property("rating").toInt(), 0);
}

TEST_F(ReviewCardInFrameTest, ACardClosedDuringTheSubmissionIsLeftAloneWhenItEnds)
{
    ASSERT_TRUE(loadPopover());
    reviews->setShowReviewSheet(true);
    harness->settle(350ms);
    harness->click(QStringLiteral("star5"));
    store->holdWrites = true;
    harness->click(QStringLiteral("submitReviewButton"));
    reviews->setShowReviewSheet(false); // e.g. the Settings tab's entry toggled
    harness->settle(400ms);
    // The card is gone while the write is still held.
    ASSERT_EQ(sheet(), nullptr);
    store->releaseWrites();
    // The submission finishes after its card has gone: the stamp is written and the review is
    // stored once.
    ASSERT_TRUE(waitUntil([&] { return defaults->contains(ReviewPromptManager::submittedAtKey); }, 3s));
    EXPECT_EQ(storedCollection(QStringLiteral("reviews")).size(), 1);
}

// Closed on screen, the card slides down and fades with its backdrop, and leaves the tree
// only then; closed while the popover is hidden, it is gone at once.
TEST_F(ReviewCardInFrameTest, AClosedCardStaysInPlaceUntilItHasSlidAway)
{
    ASSERT_TRUE(loadPopover());
    reviews->setShowReviewSheet(true);
    harness->settle(400ms);
    QPointer<QQuickItem> shown = sheet();
    ASSERT_TRUE(shown);
    QPointer<QQuickItem> card = shown->findChild<QQuickItem *>(QStringLiteral("reviewCard"));
    ASSERT_TRUE(card);
    // The card's resting y, which the slide-away samples are compared against.
    const qreal standing = card->y();
    EXPECT_DOUBLE_EQ(card->opacity(), 1.0);

    harness->click(QStringLiteral("notNowButton"));
    EXPECT_FALSE(reviews->showReviewSheet());
    struct Sample
    {
        bool inTree;
        double opacity, y;
    };
    // Each sample records whether the original card is still the loader's item, and if so its
    // opacity and y; the QPointer keeps a deleted card from being read.
    const std::vector<Sample> samples = samplesOver(*harness, 450ms, [&] {
        return card && sheet() == shown.data() ? Sample{true, card->opacity(), card->y()} : Sample{false, 0, 0};
    });
    // A sample counts as in the tree from its flag, and as mid-motion when the opacity lies
    // strictly between 0 and 1 and y is below the resting position.
    EXPECT_TRUE(goneOnlyAfterMoving(samples, [](const Sample &s) { return s.inTree; },
                                    [&](const Sample &s) { return s.opacity > 0 && s.opacity < 1 && s.y > standing; }));
    EXPECT_EQ(sheet(), nullptr);

    reviews->setShowReviewSheet(true);
    harness->settle(400ms);
    ASSERT_TRUE(sheet());
    // With the window hidden, the card must go without the slide, which is checked after only 20
    // ms of settling.
    harness->window()->hide();
    reviews->setShowReviewSheet(false);
    harness->settle(20ms);
    EXPECT_EQ(sheet(), nullptr);
}

} // namespace
