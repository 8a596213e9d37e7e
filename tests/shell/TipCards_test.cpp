/*
 * Exercises the feature-tip card and the notification-permission card in QML: the tip's action
 * string picks the button's label and signal payload, the icon picks the glyph, long text wraps
 * instead of truncating, and every built-in tip laid out in the popover stays inside its card. The
 * fixture either loads one card inline under a root whose `tip` property showTip swaps, or loads
 * the full popover frame and drives a FeatureTipManager. In the popover case, parts are looked up
 * under the tip slot's current item rather than by global object name, because an outgoing card
 * may still exist.
 */
#include "PopoverTestSupport.h"

#include "tests/support/ShownItems.h"

#include "WexloBar/shell/FeatureTip.h"
#include "WexloBar/shell/FeatureTipList.h"
#include "WexloBar/shell/FeatureTipManager.h"
#include "WexloBar/ui/SymbolMap.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// Only the action and body vary; id, title, icon and showAfterDays are fixed, so each test differs
// only in what the card is asked to render.
FeatureTip tipWith(const QString &action, const QString &body = QStringLiteral("Open the History tab to see every status change."))
{
    FeatureTip tip;
    tip.id = QStringLiteral("t");
    tip.title = QStringLiteral("Browse your incident timeline");
    tip.body = body;
    tip.icon = QStringLiteral("clock.arrow.circlepath");
    tip.action = action;
    tip.showAfterDays = 1;
    return tip;
}

class TipCardsTest : public PopoverTest
{
protected:
    // The card as wide as it is above the Monitor tab.
    QQuickItem *loadFeatureTipCard(const FeatureTip &tip)
    {
        // The card binds to box.tip, so showTip changes the tip on this same card instance, and
        // card() and any signal spies keep pointing at one object.
        QQuickItem *root = harness->loadInline("import QtQuick\nimport WexloBar.Shell\n"
                                               "Item { id: box; property var tip\n"
                                               "  FeatureTipCard { objectName: \"card\"; width: box.width; tip: box.tip } }",
                                               {{QStringLiteral("tip"), QVariant::fromValue(tip)}}, QSize(286, 260));
        // A short settle lets bindings and layout finish before sizes are read.
        harness->settle(20ms);
        return root;
    }
    void showTip(const FeatureTip &tip)
    {
        harness->rootObject()->setProperty("tip", QVariant::fromValue(tip));
        harness->settle(20ms);
    }
    QQuickItem *card() const { return harness->item(QStringLiteral("card")); }

    // In the popover frame: the tip on show is dismissed and `tip` follows, as the user meets
    // the next one; its card has come in.
    bool showInPopover(FeatureTipManager &tips, const FeatureTip &tip)
    {
        // Clearing first and waiting for the slot to empty means the title check below cannot be
        // satisfied by a lingering card that shows the same title.
        tips.setCurrentTip(std::nullopt);
        if (!waitUntil([&] { return slotCard() == nullptr; }, 2s))
            return false;
        tips.setCurrentTip(tip);
        // Matching the title text tells the new card apart; after 2 s this gives false rather than
        // hanging.
        const bool shown = waitUntil([&] { return part("tipTitle") && part("tipTitle")->property("text").toString() == tip.title; }, 2s);
        // The extra settle lets the arriving card come to rest before its geometry is measured.
        harness->settle(300ms);
        return shown;
    }
    // The tip slot's card (the one leaving may linger as an object until it is deleted).
    QQuickItem *slotCard() const { return harness->property(QStringLiteral("tipSlot"), "item").value<QQuickItem *>(); }
    QQuickItem *part(const char *objectName) const
    {
        QQuickItem *card = slotCard();
        // Searching only inside the slot's card avoids matching a same-named part of a departing
        // card.
        return card ? itemNamed(card, QString::fromLatin1(objectName)) : nullptr;
    }
    QRectF frameOf(QQuickItem *item) const
    {
        // Maps the item's whole extent into root coordinates, so frames with different parents can
        // be compared; a null item gives an empty rectangle instead of a dereference.
        return item ? item->mapRectToItem(harness->rootItem(), QRectF(0, 0, item->width(), item->height())) : QRectF();
    }
};

TEST_F(TipCardsTest, TheButtonIsChosenByTheActionExactly)
{
    ASSERT_TRUE(loadFeatureTipCard(tipWith(QStringLiteral("none"))));
    // Only the three exact keywords get their own label, and only "none" hides the button; empty,
    // differently cased, navigate: and open: actions all fall back to the generic label.
    const std::pair<const char *, const char *> labels[] = {
        {"none", ""},
        {"my_stack", "Set up My Stack →"},
        {"webhooks", "Configure Webhooks →"},
        {"history", "View History →"},
        {"navigate:myStack", "Learn more →"},
        {"navigate:history", "Learn more →"},
        {"", "Learn more →"},
        {"None", "Learn more →"},
        {"open:https://example.com", "Learn more →"},
    };
    // The spies are made once, on the single card instance, because showTip only swaps that card's
    // tip.
    QSignalSpy actions(card(), SIGNAL(actionTriggered(QString)));
    QSignalSpy dismissals(card(), SIGNAL(dismissed()));
    for (const auto &[action, label] : labels) {
        SCOPED_TRACE(action);
        showTip(tipWith(QString::fromUtf8(action)));
        QQuickItem *button = harness->item(QStringLiteral("tipActionButton"));
        // An empty label means the button must be hidden, and it is then neither read nor clicked.
        EXPECT_EQ(button->isVisible(), *label != '\0');
        if (*label) {
            EXPECT_EQ(button->property("text").toString(), QString::fromUtf8(label));
            actions.clear();
            harness->click(button);
            ASSERT_EQ(actions.count(), 1);
            // The signal carries the raw action string, not the button's label.
            EXPECT_EQ(actions.first().first().toString(), QString::fromUtf8(action));
        }
        EXPECT_TRUE(harness->item(QStringLiteral("tipCloseButton"))->isVisible());
    }
    harness->click(QStringLiteral("tipCloseButton"));
    EXPECT_EQ(dismissals.count(), 1);
}

TEST_F(TipCardsTest, TheFeatureTipIsPurpleWithItsSymbol)
{
    ASSERT_TRUE(loadFeatureTipCard(tipWith(QStringLiteral("history"))));
    harness->saveSnapshot(QStringLiteral("FeatureTipCard"));
    EXPECT_EQ(harness->text(QStringLiteral("tipTitle")), QStringLiteral("Browse your incident timeline"));
    QQuickItem *symbol = harness->item(QStringLiteral("tipSymbol"));
    // The symbol shows the glyph SymbolMap gives for the icon name, not the name itself.
    EXPECT_EQ(symbol->property("text").toString(), SymbolMap::glyphFor(u"clock.arrow.circlepath"));
    EXPECT_TRUE(colorNear(symbol->property("color").value<QColor>(), QColor(0xbf, 0x5a, 0xf2)));
    // The action button is checked against the same colour as the symbol.
    EXPECT_TRUE(colorNear(harness->property(QStringLiteral("tipActionButton"), "color").value<QColor>(), QColor(0xbf, 0x5a, 0xf2)));
    // The card's fill leans purple.
    const QImage image = harness->grab();
    // Samples a pixel 4 px from the left edge at half the card's height; blue above green there is
    // the only claim made about the fill.
    const QColor fill = image.pixelColor(4, int(card()->height() / 2));
    EXPECT_GT(fill.blue(), fill.green());
}

TEST_F(TipCardsTest, ALongBodyWrapsInFullAndTheCardGrowsAroundACentredSymbol)
{
    // Six repeats give a body far longer than the card is wide, so it has to wrap over many lines.
    const QString body = QString(QStringLiteral("When a service goes orange or red, tap the row to expand it. ")).repeated(6);
    // Loading with a one-word body first gives a baseline height to compare against.
    ASSERT_TRUE(loadFeatureTipCard(tipWith(QStringLiteral("none"), QStringLiteral("Short."))));
    const qreal shortHeight = card()->height();
    showTip(tipWith(QStringLiteral("none"), body));
    QQuickItem *shown = harness->item(QStringLiteral("tipBody"));
    EXPECT_GT(shown->property("lineCount").toInt(), 4);
    EXPECT_FALSE(shown->property("truncated").toBool());
    // Growing by more than 40 px shows that the card expands around the body instead of clipping
    // it.
    EXPECT_GT(card()->height(), shortHeight + 40);
    // Takes a 28-wide box from the symbol's origin and maps it into the card; only its vertical
    // centre is used, and being within 1 px of half the card's height means the symbol stays
    // centred as the card grows.
    const QRectF symbol = harness->item(QStringLiteral("tipSymbol"))->mapRectToItem(card(), QRectF(0, 0, 28, harness->item(QStringLiteral("tipSymbol"))->height()));
    EXPECT_NEAR(symbol.center().y(), card()->height() / 2, 1);
    harness->saveSnapshot(QStringLiteral("FeatureTipCard-long"));
}

// A title wraps rather than end in "…": each built-in one shows whole in the popover.
TEST_F(TipCardsTest, EveryBuiltInTitleShowsWholeInThePopover)
{
    // Every tab resolves to the same probe view, so the popover frame can load.
    PopoverTabs::setViewUrlResolver([](AppTab) { return tabProbeUrl(); });
    auto *tips = new FeatureTipManager(&harness->monitor());
    // decode gives nullopt on failure, and the assertion also rejects an empty list, so the loop
    // below covers at least one tip.
    const std::optional<QList<FeatureTip>> builtIn = FeatureTipList::decode(FeatureTipList::builtInJson());
    ASSERT_TRUE(builtIn && !builtIn->isEmpty());
    // The frame loads with a tip already current.
    tips->setCurrentTip(builtIn->first());
    ASSERT_TRUE(loadPopoverFrame(*harness));
    for (const FeatureTip &tip : *builtIn) {
        SCOPED_TRACE(tip.id.toStdString());
        // An ASSERT failing here ends the loop, so the remaining tips are not checked.
        ASSERT_TRUE(showInPopover(*tips, tip));
        QQuickItem *title = part("tipTitle");
        EXPECT_FALSE(title->property("truncated").toBool());
        EXPECT_GE(title->property("lineCount").toInt(), 1);
        EXPECT_LE(title->property("lineCount").toInt(), 3);
        // Its lines as laid out, drawn inside the card and above the body.
        EXPECT_LE(title->property("contentWidth").toDouble(), title->width() + 0.5);
        EXPECT_LE(title->property("contentHeight").toDouble(), title->height() + 0.5);
        const QRectF titleFrame = frameOf(title);
        const QRectF card = frameOf(slotCard());
        // On failure, the streamed edges show where the title overflows.
        EXPECT_TRUE(card.contains(titleFrame)) << titleFrame.top() << " " << titleFrame.bottom() << " in " << card.bottom();
        const QRectF body = frameOf(part("tipBody"));
        // The body starting at or below the title's bottom rules out overlap, and its positive
        // height shows it is still laid out.
        EXPECT_GE(body.top(), titleFrame.bottom());
        EXPECT_GT(body.height(), 0);
        // The card must lie inside the tab content, and the close button inside the card.
        EXPECT_TRUE(frameOf(harness->item(QStringLiteral("tabContent"))).contains(card));
        EXPECT_TRUE(card.contains(frameOf(part("tipCloseButton"))));
        harness->saveSnapshot(QStringLiteral("FeatureTipCard-builtin-") + tip.id);
    }
}

TEST_F(TipCardsTest, ThePermissionCardIsOrangeAndOffersNoButton)
{
    // Loaded with no tip property, so the title and body come from the card itself.
    ASSERT_TRUE(harness->loadInline("import QtQuick\nimport WexloBar.Shell\n"
                                    "Item { NotificationPermissionTip { objectName: \"card\"; width: parent.width } }",
                                    {}, QSize(286, 120)));
    harness->saveSnapshot(QStringLiteral("NotificationPermissionTip"));
    EXPECT_EQ(harness->text(QStringLiteral("permissionTitle")), QStringLiteral("Notifications are blocked"));
    // Plain text format keeps any markup in the body from being interpreted.
    EXPECT_EQ(harness->property(QStringLiteral("permissionBody"), "textFormat").toInt(), int(Qt::PlainText));
    QQuickItem *symbol = harness->item(QStringLiteral("tipSymbol"));
    EXPECT_EQ(symbol->property("name").toString(), QStringLiteral("bell.slash"));
    EXPECT_TRUE(symbol->property("known").toBool());
    EXPECT_TRUE(colorNear(symbol->property("color").value<QColor>(), QColor(0xff, 0x9f, 0x0a)));
    // findItem is used because the button must not exist at all, not merely be hidden.
    EXPECT_EQ(harness->findItem(QStringLiteral("tipActionButton")), nullptr);
    QSignalSpy dismissals(card(), SIGNAL(dismissed()));
    harness->click(QStringLiteral("tipCloseButton"));
    EXPECT_EQ(dismissals.count(), 1);
    // Dismissing must not open any link through the recording opener.
    EXPECT_TRUE(opener.opened.isEmpty());
}

} // namespace
