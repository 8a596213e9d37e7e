/*
 * Tests the order in which stack names are sorted, and the My Stack tab built on the shared
 * MyStackTest fixture. StackNameOrder::sorted turns a set of names into a list in code-point order
 * of their composed forms. The tab tests set the status manager's stack and health score, load the
 * tab, and check several things: which cards show, the chips, the set-up and edit buttons, the
 * analytics events each button records, and when the tab asks the store for a health computation.
 * The store's holdQueries and releaseQueries let a test keep a health query pending while it
 * inspects or replaces the tab.
 */
#include "tests/services/MyStackTestSupport.h"
#include "WexloBar/services/StackNameOrder.h"

namespace {

// Expected colour of the health ring for the score checked in the health test.
const QColor yellow("#ffd60a");
// Expected accent colour of chip names and of the powered card's icons.
const QColor purple("#bf5af2");

// A default-built score, which the tab shows as "100.0".
StackHealthScore perfect()
{
    return StackHealthScore{};
}

} // namespace

TEST(StackNameOrderTest, CodePointOrderOfTheComposedForms)
{
    // Each case sorts a set, so the input order written here carries no weight; only the expected
    // list does.
    const struct { const char *what; QStringList names; QStringList sorted; } cases[] = {
        {"capitals first, then small letters", {"npm", "GitHub", "Auth0", "Ghost"}, {"Auth0", "Ghost", "GitHub", "npm"}},
        {"digits before letters", {"a", "B", "1"}, {"1", "B", "a"}},
        {"a prefix first", {"Git", "GitHub", "Gi"}, {"Gi", "Git", "GitHub"}},
        // U+FB01 before U+1F600, although UTF-16 puts the surrogate pair first.
        {"by code point, not UTF-16 unit", {QString::fromUcs4(U"\U0001F600"), QString::fromUcs4(U"\uFB01")},
         {QString::fromUcs4(U"\uFB01"), QString::fromUcs4(U"\U0001F600")}},
        // e + U+0301 composes to U+00E9, which comes after f.
        {"compared composed", {QString::fromUcs4(U"e\u0301clair"), QStringLiteral("f")},
         {QStringLiteral("f"), QString::fromUcs4(U"e\u0301clair")}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(StackNameOrder::sorted(QSet<QString>(c.names.begin(), c.names.end())), c.sorted) << c.what;

    // Two spellings of one name: a fixed order, whatever the set's own order.
    const QString composed = QString::fromUcs4(U"\u00E9");
    const QString decomposed = QString::fromUcs4(U"e\u0301");
    // The two spellings compare equal once composed; sorting must still give one fixed order
    // whichever the set yields first, and keep both, since they are different strings.
    EXPECT_EQ(StackNameOrder::sorted({composed, decomposed}), StackNameOrder::sorted({decomposed, composed}));
    EXPECT_EQ(StackNameOrder::sorted({composed, decomposed}).size(), 2);
}

class MyStackTabTest : public MyStackTest
{
};

TEST_F(MyStackTabTest, AnEmptyStackOffersOnlyTheSetUpWhateverTheScore)
{
    // A score is present, yet with an empty stack the health card stays hidden.
    views().monitor().setHealthScore(perfect());
    // The 310 × 460 size fixes the tab width that the width checks below use.
    ASSERT_NE(loadMyStack(QSize(310, 460)), nullptr);
    EXPECT_FALSE(shows(QStringLiteral("healthCard")));
    EXPECT_FALSE(shows(QStringLiteral("poweredCard")));
    EXPECT_FALSE(shows(QStringLiteral("stackChips")));
    EXPECT_FALSE(shows(QStringLiteral("editButton")));
    QQuickItem *card = find(QStringLiteral("stackCard"));
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(card->findChild<QQuickItem *>(QStringLiteral("sectionTitle"))->property("text").toString(), QStringLiteral("My Stack"));
    EXPECT_EQ(card->findChild<QQuickItem *>(QStringLiteral("sectionIcon"))->property("name").toString(),
              QStringLiteral("square.stack.3d.up.fill"));
    EXPECT_EQ(textOf(QStringLiteral("stackDescription")),
              QStringLiteral("Select the services you use. AI features will tailor analysis to your specific stack."));
    // The explanation wraps within the card rather than being cut.
    QQuickItem *description = find(QStringLiteral("stackDescription"));
    // More than one line and no truncation means the text wraps to the card width.
    EXPECT_GT(description->property("lineCount").toInt(), 1);
    EXPECT_FALSE(description->property("truncated").toBool());
    EXPECT_EQ(textOf(QStringLiteral("setUpText")), QStringLiteral("Set up My Stack"));
    // The set-up button fills the card's width (10 in from each side of the card).
    QQuickItem *setUp = find(QStringLiteral("setUpButton"));
    ASSERT_NE(setUp, nullptr);
    // Worked: the card is 310 − 24 = 286 wide, so the button is 286 − 20 = 266.
    EXPECT_DOUBLE_EQ(setUp->width(), card->width() - 20);
    EXPECT_DOUBLE_EQ(card->width(), 310 - 24);
    views().saveSnapshot(QStringLiteral("MyStackTab-empty"));
}

TEST_F(MyStackTabTest, OneNameMakesOneChipTheEditButtonAndThePoweredCard)
{
    StatusManager &monitor = views().monitor();
    monitor.setMyStack({QStringLiteral("GitHub")});
    // The tab's own computation waits, so that there is no score until the test gives one.
    store->holdQueries = true;
    ASSERT_NE(loadMyStack(QSize(310, 460)), nullptr);
    EXPECT_EQ(chips(), QStringList{QStringLiteral("GitHub")});
    EXPECT_EQ(textOf(QStringLiteral("editText")), QStringLiteral("Edit (1 selected)"));
    EXPECT_FALSE(shows(QStringLiteral("setUpButton")));
    ASSERT_TRUE(shows(QStringLiteral("poweredCard")));
    QQuickItem *powered = find(QStringLiteral("poweredCard"));
    EXPECT_EQ(powered->findChild<QQuickItem *>(QStringLiteral("sectionTitle"))->property("text").toString(),
              QStringLiteral("Powered by My Stack"));
    EXPECT_EQ(powered->findChild<QQuickItem *>(QStringLiteral("sectionIcon"))->property("name").toString(), QStringLiteral("sparkles"));
    const struct { const char *label; const char *icon; const char *detail; } rows[] = {
        {"Incident Pulse", "waveform.path.ecg", "Analysis tailored to your services"},
        {"Weekly Digest", "text.document.fill", "Stack-specific summary every Monday"},
        {"History Chat", "clock.arrow.circlepath", "AI answers scoped to your stack"},
    };
    // Starting below zero lets a first row at y = 0 pass; each next row must sit strictly lower,
    // which keeps the listed order.
    qreal above = -1;
    for (const auto &r : rows) {
        QQuickItem *row = find(QStringLiteral("power:") + QLatin1String(r.label));
        ASSERT_NE(row, nullptr) << r.label;
        EXPECT_GT(row->y(), above) << r.label << " out of order";
        above = row->y();
        EXPECT_EQ(row->findChild<QQuickItem *>(QStringLiteral("powerLabel"))->property("text").toString(), QLatin1String(r.label));
        EXPECT_EQ(row->findChild<QQuickItem *>(QStringLiteral("powerDetail"))->property("text").toString(), QLatin1String(r.detail));
        QQuickItem *icon = row->findChild<QQuickItem *>(QStringLiteral("powerIcon"));
        EXPECT_EQ(icon->property("name").toString(), QLatin1String(r.icon));
        EXPECT_TRUE(colorNear(icon->property("color").value<QColor>(), purple));
    }
    // No score yet: no health card.
    EXPECT_FALSE(shows(QStringLiteral("healthCard")));

    // With a score the health card comes first.
    monitor.setHealthScore(perfect());
    views().settle(std::chrono::milliseconds(50));
    ASSERT_TRUE(shows(QStringLiteral("healthCard")));
    // Vertical order: healthCard, then stackCard, then poweredCard.
    EXPECT_LT(find(QStringLiteral("healthCard"))->y(), find(QStringLiteral("stackCard"))->y());
    EXPECT_LT(find(QStringLiteral("stackCard"))->y(), find(QStringLiteral("poweredCard"))->y());
    EXPECT_EQ(textOf(QStringLiteral("ringNumber")), QStringLiteral("100.0"));
    views().saveSnapshot(QStringLiteral("MyStackTab-one"));

    // The held computation finds no downtime either.
    store->holdQueries = false;
    store->releaseQueries();
    settleHealth();
    EXPECT_EQ(textOf(QStringLiteral("ringNumber")), QStringLiteral("100.0"));
}

TEST_F(MyStackTabTest, ChipsInCodePointOrderWithLetteredLogosAndPlainNames)
{
    StatusManager &monitor = views().monitor();
    // Given out of order; the chips must come out sorted by code point.
    monitor.setMyStack({QStringLiteral("npm"), QStringLiteral("GitHub"), QStringLiteral("Auth0"), QStringLiteral("Ghost")});
    ASSERT_NE(loadMyStack(QSize(310, 460)), nullptr);
    EXPECT_EQ(chips(), QStringList({"Auth0", "Ghost", "GitHub", "npm"}));
    EXPECT_EQ(textOf(QStringLiteral("editText")), QStringLiteral("Edit (4 selected)"));
    QQuickItem *ghost = find(QStringLiteral("chip:Ghost"));
    ASSERT_NE(ghost, nullptr);
    EXPECT_TRUE(ghost->findChild<QQuickItem *>(QStringLiteral("letterSquare"))->isVisible());
    EXPECT_EQ(ghost->findChild<QQuickItem *>(QStringLiteral("letter"))->property("text").toString(), QStringLiteral("G"));
    // Ghost's chip shows the letter square with its initial "G" inside a 13-wide icon slot.
    EXPECT_DOUBLE_EQ(ghost->findChild<QQuickItem *>(QStringLiteral("chipIcon"))->width(), 13);
    EXPECT_TRUE(colorNear(ghost->findChild<QQuickItem *>(QStringLiteral("chipName"))->property("color").value<QColor>(), purple));
    // Four short names share one row, 4 points apart.
    QQuickItem *auth0 = find(QStringLiteral("chip:Auth0"));
    EXPECT_DOUBLE_EQ(auth0->y(), ghost->y());
    // The same y means one row; Ghost starts 4 points after Auth0's right edge.
    EXPECT_DOUBLE_EQ(ghost->x(), auth0->x() + auth0->width() + 4);
    views().saveSnapshot(QStringLiteral("MyStackTab-chips"));

    // A name with markup is a chip as written; one too long for the card is cut short.
    const QString markup = QStringLiteral("<b>Bold</b> Cloud");
    const QString longName = QStringLiteral("An Extraordinarily Long Service Name That Will Not Fit In The Card");
    // Replacing the whole set re-sorts the chips: '<' (0x3C) precedes 'A' (0x41), which precedes
    // 'n'.
    monitor.setMyStack({markup, longName, QStringLiteral("npm")});
    views().settle();
    EXPECT_EQ(chips(), QStringList({markup, longName, QStringLiteral("npm")}));
    QQuickItem *name = find(QStringLiteral("chip:") + markup)->findChild<QQuickItem *>(QStringLiteral("chipName"));
    EXPECT_EQ(name->property("textFormat").toInt(), int(Qt::PlainText));
    QQuickItem *flow = find(QStringLiteral("stackChips"));
    // The long chip is no wider than the chip flow, so it is cut rather than overflowing.
    EXPECT_LE(find(QStringLiteral("chip:") + longName)->width(), flow->width());
    views().saveSnapshot(QStringLiteral("MyStackTab-chips-plain"));
}

TEST_F(MyStackTabTest, EachButtonCountsItsEventBeforeTheSheetOpensAndTheSheetCountsNothing)
{
    show({in(ServiceCategory::cicd, QStringLiteral("GitHub")), in(ServiceCategory::payments, QStringLiteral("Stripe"))});
    ASSERT_NE(loadMyStack(), nullptr);
    ASSERT_EQ(taps(AnalyticsEvent::myStackSetup), 0);

    // The count's write is under way by the time the sheet is asked for.
    int writesAtOpening = -1;
    const int writesBefore = store->writeCalls;
    // Captures the store's write count at the moment the sheet flag turns true.
    QObject::connect(controller(), &MyStackController::showMyStackSheetChanged, controller(), [&] {
        if (controller()->showMyStackSheet())
            writesAtOpening = store->writeCalls;
    });
    openSheet();
    // One write more than before means the setup event's write had already started when the sheet
    // was requested.
    EXPECT_EQ(writesAtOpening, writesBefore + 1);
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::myStackSetup, 1));

    // Taps in the sheet count nothing.
    click(QStringLiteral("stackRow:GitHub"));
    // GitHub on, Stripe on, Stripe off: the net selection is GitHub alone.
    click(QStringLiteral("stackRow:Stripe"));
    click(QStringLiteral("stackRow:Stripe"));
    EXPECT_EQ(views().monitor().myStack(), QSet<QString>{QStringLiteral("GitHub")});
    click(QStringLiteral("doneButton"));
    EXPECT_FALSE(controller()->showMyStackSheet());
    EXPECT_FALSE(sheetOpen());

    // "Edit (…)" counts its own, also when "Done" follows without a change.
    const int writesBeforeEdit = store->writeCalls;
    writesAtOpening = -1;
    // With a non-empty stack this opening counts an edit event, again started before the sheet
    // shows.
    openSheet();
    EXPECT_EQ(writesAtOpening, writesBeforeEdit + 1);
    click(QStringLiteral("doneButton"));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::myStackEdit, 1));
    views().settle(std::chrono::milliseconds(300));
    EXPECT_EQ(taps(AnalyticsEvent::myStackSetup), 1);
    EXPECT_EQ(taps(AnalyticsEvent::myStackEdit), 1);
    QStringList counted;
    // Events are stored one document per event name; the ids are sorted for a stable comparison.
    for (const DocumentSnapshot &doc : storedCollection(QStringLiteral("feature_analytics")))
        counted.append(doc.documentId);
    counted.sort();
    EXPECT_EQ(counted, QStringList({"my_stack_edit", "my_stack_setup"}));

    // An unknown event name opens the sheet and counts nothing.
    controller()->openStackSheet(QStringLiteral("tab_monitor"));
    views().settle(std::chrono::milliseconds(300));
    EXPECT_TRUE(controller()->showMyStackSheet());
    EXPECT_EQ(storedCollection(QStringLiteral("feature_analytics")).size(), 2);
}

TEST_F(MyStackTabTest, TheHealthIsAskedForAtEachAppearanceAndEachChangeOfTheStack)
{
    StatusManager &monitor = views().monitor();
    show({in(ServiceCategory::cloudHosting, QStringLiteral("A")), in(ServiceCategory::cloudHosting, QStringLiteral("B"))});
    // A logged 120-minute major outage on A, the only stack member, gives the score checked below.
    logIncident(QStringLiteral("A"), "major_outage", 120);
    monitor.setMyStack({QStringLiteral("A")});

    ASSERT_NE(loadMyStack(), nullptr);
    settleHealth();
    // Loading the tab triggers exactly one health query.
    EXPECT_EQ(healthQueries(), 1);
    ASSERT_TRUE(waitUntil([&] { return shows(QStringLiteral("healthCard")); }, std::chrono::seconds(3)));
    EXPECT_EQ(textOf(QStringLiteral("ringNumber")), QStringLiteral("98.8"));
    EXPECT_TRUE(colorNear(find(QStringLiteral("healthRing"))->property("color").value<QColor>(), yellow));
    EXPECT_EQ(textOf(QStringLiteral("healthDetail")), QStringLiteral("A had 120m of downtime"));
    views().saveSnapshot(QStringLiteral("MyStackTab-health"));

    // Shown again (the popover reopened on the tab): once more.
    harness->window()->hide();
    views().settle();
    EXPECT_EQ(healthQueries(), 1);
    harness->window()->show();
    settleHealth();
    EXPECT_EQ(healthQueries(), 2);

    // An assignment of the same set asks nothing; each tap in the sheet asks once.
    monitor.setMyStack({QStringLiteral("A")});
    settleHealth();
    EXPECT_EQ(healthQueries(), 2);
    openSheet();
    // Adding B, which has no logged incident, triggers a query, and the ring moves to 99.4.
    click(QStringLiteral("stackRow:B"));
    settleHealth();
    EXPECT_EQ(healthQueries(), 3);
    ASSERT_TRUE(waitUntil([&] { return textOf(QStringLiteral("ringNumber")) == QStringLiteral("99.4"); }, std::chrono::seconds(3)))
        << textOf(QStringLiteral("ringNumber")).toStdString();
    // Removing B again is another change and so another query.
    click(QStringLiteral("stackRow:B"));
    settleHealth();
    EXPECT_EQ(healthQueries(), 4);

    // Clearing the stack takes the health card and the powered card away at once, and asks
    // for the empty set, which needs no query.
    click(QStringLiteral("clearSelectionButton"));
    EXPECT_FALSE(shows(QStringLiteral("healthCard")));
    EXPECT_FALSE(shows(QStringLiteral("poweredCard")));
    settleHealth();
    // The empty stack leaves the query count unchanged and the manager's score empty.
    EXPECT_EQ(healthQueries(), 4);
    EXPECT_FALSE(monitor.healthScore().has_value());
    click(QStringLiteral("doneButton"));
    // After Done, the empty tab offers set-up again.
    EXPECT_TRUE(shows(QStringLiteral("setUpButton")));
}

TEST_F(MyStackTabTest, ATabThatGoesWhileItsQueryWaitsLeavesTheScoreToTheManager)
{
    StatusManager &monitor = views().monitor();
    logIncident(QStringLiteral("A"), "major_outage", 120);
    monitor.setMyStack({QStringLiteral("A")});
    // Keeps this tab's health query pending so the tab can be replaced before the query answers.
    store->holdQueries = true;
    ASSERT_NE(loadMyStack(), nullptr);
    settleHealth();
    ASSERT_EQ(healthQueries(), 1);

    // Another tab takes its place, then the query returns.
    ASSERT_NE(views().loadInline("import QtQuick\nItem {}"), nullptr);
    store->releaseQueries();
    // The result still reaches the status manager, with A as the worst service and its 120
    // minutes.
    ASSERT_TRUE(waitUntil([&] { return monitor.healthScore().has_value(); }, std::chrono::seconds(3)));
    EXPECT_EQ(monitor.healthScore()->worstService, QStringLiteral("A"));
    EXPECT_EQ(monitor.healthScore()->totalMinutesDown, 120);

    // A new tab shows the score at once and asks again.
    store->holdQueries = false;
    // With queries no longer held, the new tab shows the stored score at once and then makes its
    // own query, the second in total.
    ASSERT_NE(loadMyStack(), nullptr);
    EXPECT_TRUE(shows(QStringLiteral("healthCard")));
    EXPECT_EQ(textOf(QStringLiteral("ringNumber")), QStringLiteral("98.8"));
    settleHealth();
    EXPECT_EQ(healthQueries(), 2);
}
