// The whole popover with its real tabs: a required update that arrives while one of the tabs'
// sheets or confirmations is open lies over it, as seen and as clicked.
#include "tests/services/ServicesTestSupport.h"
#include "tests/support/ShownItems.h"
#include "WexloBar/engine/StatusManagerTypes.h"

#include <QImage>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTest>

#include <functional>

using namespace std::chrono_literals;

namespace {

const QString downloadLink = QStringLiteral("https://downloads.example.com/WexloBar-9.0.tar.gz");

// How much of `area` (every second pixel each way), less what lies in `leftOut`, of `seen` is
// within 3 per channel of what `expected` gives for that point; and how many points that was.
struct Share
{
    double matching = 0;
    int points = 0;
};
Share shareMatching(const QImage &seen, const QRect &area, const std::function<QColor(QPoint)> &expected, const QRect &leftOut = {})
{
    Share share;
    int matching = 0;
    for (int y = area.top(); y <= area.bottom(); y += 2) {
        for (int x = area.left(); x <= area.right(); x += 2) {
            if (leftOut.contains(x, y))
                continue;
            ++share.points;
            if (colorNear(seen.pixelColor(x, y), expected(QPoint(x, y))))
                ++matching;
        }
    }
    share.matching = share.points > 0 ? double(matching) / share.points : 0;
    return share;
}

// `under` with the overlay's dimming (black at 45 %) laid over it.
QColor dimmed(QColor under)
{
    return QColor::fromRgbF(under.redF() * 0.55f, under.greenF() * 0.55f, under.blueF() * 0.55f);
}

class UpdateOverlayOverSheetsTest : public ServicesTest
{
protected:
    QQuickItem *find(const QString &name) const { return findShownItem(harness->window()->contentItem(), name); }
    void click(const QString &name)
    {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        views().click(item);
        views().settle(50ms);
    }
    void clickIn(const QString &card, const QString &name)
    {
        QQuickItem *outer = find(card);
        ASSERT_NE(outer, nullptr) << card.toStdString();
        QQuickItem *item = findShownItem(outer, name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        views().click(item);
        views().settle(50ms);
    }
    QObject *popup(const char *name) const { return harness->findObject(QString::fromLatin1(name)); }
    bool isOpen(const char *name) const
    {
        QObject *found = popup(name);
        return found && found->property("opened").toBool();
    }
    // What the popup draws, in the window: its background's frame.
    QRect frameOf(const char *name) const
    {
        auto *background = popup(name)->property("background").value<QQuickItem *>();
        return background ? background->mapRectToScene(QRectF(0, 0, background->width(), background->height())).toAlignedRect()
                          : QRect();
    }
    QRect frameOfItem(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->mapRectToScene(QRectF(0, 0, item->width(), item->height())).toAlignedRect() : QRect();
    }
};

} // namespace

TEST_F(UpdateOverlayOverSheetsTest, ARequiredUpdateLiesOverWhateverSheetIsOpen)
{
    struct Case {
        const char *what;
        const char *popup;
        // From the Monitor tab, with the services shown: opens the popup.
        std::function<void()> open;
        // A control of the popup, by name, and whether what it does has been done.
        const char *control;
        std::function<bool()> responded;
        // Part of it lies clear of the overlay's card and its shadow.
        bool reachesPastCard;
    };
    const QList<ProxyService> services{service(QStringLiteral("Weird Cloud"), QStringLiteral("weird"), QStringLiteral("Status page changed")),
                                       service(QStringLiteral("Fine Cloud"), QStringLiteral("operational"))};
    const Case cases[] = {
        {"the report confirmation", "reportConfirmation",
         [&] { clickIn(QStringLiteral("card:Weird Cloud"), QStringLiteral("reportButton")); }, "reportConfirmButton",
         [&] { return !storedCollection(QStringLiteral("reports")).isEmpty(); }, false},
        {"the Incident Pulse sheet", "pulseSheet",
         [&] { clickIn(QStringLiteral("card:Weird Cloud"), QStringLiteral("pulseButton")); }, "closeButton",
         [&] { return !isOpen("pulseSheet"); }, true},
        {"the My Stack sheet", "myStackSheet",
         [&] {
             click(QStringLiteral("sidebarButton_myStack"));
             click(QStringLiteral("setUpButton"));
         },
         "stackRow:Fine Cloud", [&] { return !views().monitor().myStack().isEmpty(); }, true},
        {"the request sheet", "requestSheet",
         [&] {
             click(QStringLiteral("sidebarButton_settings"));
             click(QStringLiteral("newRequestButton"));
         },
         "sheetCancelButton", [&] { return !isOpen("requestSheet"); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        harness.reset();
        opener.opened.clear();
        ASSERT_NE(views().loadView(QStringLiteral("WexloBar.Shell"), QStringLiteral("MainPopoverView"), views().withMonitor(),
                                   QSize(380, 500)),
                  nullptr);
        show(services);
        c.open();
        ASSERT_TRUE(waitUntil([&] { return isOpen(c.popup); }, 3s));
        views().settle(600ms); // the sheet's own texts fade in
        const QRect sheet = frameOf(c.popup);
        ASSERT_FALSE(sheet.isEmpty());
        const QImage open = views().grab();

        views().monitor().setUpdateState(UpdateState::required(downloadLink, QString()));
        views().settle(400ms);
        const QImage covered = views().grab();
        views().savePng(covered, QStringLiteral("UpdateOverlay-over-") + QString::fromLatin1(c.popup));
        const QRect card = frameOfItem(QStringLiteral("overlayCard"));
        ASSERT_FALSE(card.isEmpty());

        // Where the sheet lies beside the card (clear of the card's shadow), the sheet is seen
        // under the overlay's dimming.
        const Share beside = shareMatching(covered, sheet, [&](QPoint at) { return dimmed(open.pixelColor(at)); },
                                           card.adjusted(-40, -40, 40, 40));
        if (c.reachesPastCard) {
            EXPECT_GT(beside.points, 500);
            EXPECT_GT(beside.matching, 0.95);
        }

        // A click on the sheet's control and Escape change nothing; the sheet waits under it.
        QQuickItem *control = find(QString::fromLatin1(c.control));
        ASSERT_NE(control, nullptr) << c.control;
        views().click(control);
        views().press(Qt::Key_Escape);
        views().settle(300ms);
        EXPECT_FALSE(c.responded());
        EXPECT_TRUE(isOpen(c.popup));
        EXPECT_TRUE(opener.opened.isEmpty());

        // The overlay's own buttons still answer.
        click(QStringLiteral("downloadUpdateButton"));
        EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(downloadLink)});

        // Where the card lies over the sheet, the card is seen as it is over the bare popover.
        QMetaObject::invokeMethod(popup(c.popup), "close");
        views().settle(300ms);
        ASSERT_FALSE(isOpen(c.popup));
        const QImage bare = views().grab();
        const QRect cardOverSheet = card.adjusted(2, 2, -2, -2).intersected(sheet);
        ASSERT_FALSE(cardOverSheet.isEmpty());
        EXPECT_GT(shareMatching(covered, cardOverSheet, [&](QPoint at) { return bare.pixelColor(at); }).matching, 0.99);
        views().monitor().setUpdateState(UpdateState::upToDate());
        views().settle(400ms);
    }
}

TEST_F(UpdateOverlayOverSheetsTest, LiftedAgainTheSheetIsAsItWasAndAnswers)
{
    ASSERT_NE(views().loadView(QStringLiteral("WexloBar.Shell"), QStringLiteral("MainPopoverView"), views().withMonitor(),
                               QSize(380, 500)),
              nullptr);
    show({service(QStringLiteral("Fine Cloud"), QStringLiteral("operational"))});
    click(QStringLiteral("sidebarButton_myStack"));
    click(QStringLiteral("setUpButton"));
    ASSERT_TRUE(waitUntil([&] { return isOpen("myStackSheet"); }, 3s));
    views().settle(100ms);

    views().monitor().setUpdateState(UpdateState::required(downloadLink, QString()));
    views().settle(400ms);
    views().type(QStringLiteral("zzz"));
    click(QStringLiteral("stackRow:Fine Cloud"));
    EXPECT_TRUE(views().monitor().myStack().isEmpty());

    // A later check finds no required update: the sheet is there as it was, and answers.
    views().monitor().setUpdateState(UpdateState::upToDate());
    views().settle(400ms);
    EXPECT_FALSE(find(QStringLiteral("updateOverlayLayer")));
    ASSERT_TRUE(isOpen("myStackSheet"));
    // Nothing typed under the overlay reached the sheet's search field.
    QQuickItem *search = find(QStringLiteral("searchField"));
    ASSERT_NE(search, nullptr);
    EXPECT_EQ(search->property("text").toString(), QString());
    click(QStringLiteral("stackRow:Fine Cloud"));
    EXPECT_EQ(views().monitor().myStack(), QSet<QString>{QStringLiteral("Fine Cloud")});
}
