/*
 * Drives the monitor tab's QML view end to end: each test loads the view through the services
 * harness, feeds it services with show(), and then finds items by objectName, clicks and hovers
 * them, and checks popups, the clipboard, stored reports and counted analytics events. Time comes
 * from two sources. The fake clock drives the header time and the copy feedback. settle and
 * waitUntil let real timers, animations and replies from the local HTTP server run. Snapshots of
 * each state are saved as the tests pass through them.
 */
#include "tests/services/ServicesTestSupport.h"
#include "tests/support/ShownItems.h"
#include "WexloBar/engine/StatusReporter.h"
#include "WexloBar/services/MonitorController.h"
#include "WexloBar/services/ServiceListModel.h"
#include "WexloBar/ui/SymbolMap.h"

#include <QClipboard>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QQuickItem>
#include <QSignalSpy>

namespace {

// Reference colors that colorNear compares the drawn status colors against.
const QColor gray("#8e8e93");
const QColor red("#ff453a");
const QColor green("#30d158");
const QColor orange("#ff9f0a");

// Two components, one operational and one in major outage, so that both label styles appear.
QList<ServiceComponent> apiAndDashboard()
{
    return {{QStringLiteral("API"), QStringLiteral("operational")},
            {QStringLiteral("Dashboard"), QStringLiteral("major_outage")}};
}

// Drops the alpha so that a translucent label color can be matched on hue alone; the alpha is
// checked separately where it matters.
QColor opaque(QColor c)
{
    c.setAlpha(255);
    return c;
}

// Lets released list cards actually go.
void dropReleasedItems()
{
    // Runs pending deleteLater deletions now; without this, a card the list has released could
    // still be found by name.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

// Fixture helpers that find the monitor's cards, their children and its popups by objectName.
class MonitorViewTest : public ServicesTest
{
protected:
    // 380 by 460 is the size most tests and their snapshots use; a test can ask for a taller
    // window.
    QQuickItem *loadMonitor(QSize size = QSize(380, 460)) { return loadTab(QStringLiteral("MonitorView"), size); }
    MonitorController *controller() const { return tabController<MonitorController>(); }
    // Cards are named "card:" plus the service name, so only cards the list has currently created
    // can be found.
    QQuickItem *card(const QString &name) const { return harness->findItem(QStringLiteral("card:") + name); }
    template <typename T = QQuickItem>
    T *in(QQuickItem *card, const char *objectName) const
    {
        // A null card gives a null child instead of a crash, so a missing card fails at the test's
        // own check.
        return card ? card->findChild<T *>(QString::fromLatin1(objectName)) : nullptr;
    }
    QVariant prop(QQuickItem *card, const char *objectName, const char *property) const
    {
        QObject *o = card ? card->findChild<QObject *>(QString::fromLatin1(objectName)) : nullptr;
        // A missing object is recorded as a failure, but an invalid QVariant is still returned, so
        // the test goes on and reports its other checks.
        EXPECT_NE(o, nullptr) << objectName;
        return o ? o->property(property) : QVariant();
    }
    // A point on the service's line away from its buttons.
    void tapLine(QQuickItem *card)
    {
        QQuickItem *line = in(card, "mainLine");
        ASSERT_NE(line, nullptr);
        // Clicks 40 points in from the left, vertically centered on the line.
        views().click(line, Qt::LeftButton, QPointF(40, line->height() / 2));
        // The short settle lets the tap's handlers run before the caller reads any state.
        views().settle(std::chrono::milliseconds(20));
    }
    bool popupOpen(const char *objectName) const
    {
        QObject *popup = harness->findObject(QString::fromLatin1(objectName));
        // A popup that does not exist counts as closed.
        return popup && popup->property("opened").toBool();
    }
    QQuickItem *popupItem(const char *popupName, const char *objectName) const
    {
        QObject *popup = harness->findObject(QString::fromLatin1(popupName));
        if (!popup)
            return nullptr;
        // The popup's own children, then what its content item holds.
        if (auto *found = popup->findChild<QQuickItem *>(QString::fromLatin1(objectName)))
            return found;
        // Items declared in a popup can sit under its content item rather than among the popup's
        // own QObject children.
        auto *content = popup->property("contentItem").value<QQuickItem *>();
        return content ? content->findChild<QQuickItem *>(QString::fromLatin1(objectName)) : nullptr;
    }
};

TEST_F(MonitorViewTest, BeforeAnyRefreshThenWhileRefreshingThenUnreachable)
{
    ASSERT_NE(loadMonitor(), nullptr);
    EXPECT_EQ(views().text(QStringLiteral("title")), QStringLiteral("Status"));
    // No refresh has completed yet, so there is no time to show.
    EXPECT_FALSE(views().item(QStringLiteral("lastRefreshed"))->isVisible());
    EXPECT_TRUE(views().item(QStringLiteral("refreshButton"))->isEnabled());
    EXPECT_TRUE(views().item(QStringLiteral("refreshSymbol"))->isVisible());
    views().saveSnapshot(QStringLiteral("MonitorView-before-refresh"));

    // The refresh button starts a manual refresh; while it runs the list shows without cards,
    // the spinner replaces the symbol and the button cannot start another.
    serveFailure();
    // The failure reply is replaced with a 500 delayed by one second, so the refreshing state
    // lasts long enough to be seen and clicked again.
    HttpTestServer::Reply slow;
    slow.status = 500;
    slow.delay = std::chrono::milliseconds(1000);
    server.setReply("/v1/status", slow);
    views().click(QStringLiteral("refreshButton"));
    // The refresh runs asynchronously, so the test polls until the monitor reports it.
    ASSERT_TRUE(waitUntil([&] { return views().monitor().isRefreshing(); }, std::chrono::seconds(3)));
    views().settle(std::chrono::milliseconds(30));
    EXPECT_TRUE(views().item(QStringLiteral("serviceList"))->isVisible());
    EXPECT_FALSE(views().item(QStringLiteral("unreachable"))->isVisible());
    EXPECT_TRUE(views().item(QStringLiteral("refreshSpinner"))->isVisible());
    EXPECT_FALSE(views().item(QStringLiteral("refreshSymbol"))->isVisible());
    EXPECT_FALSE(views().item(QStringLiteral("refreshButton"))->isEnabled());
    views().settle(std::chrono::milliseconds(300)); // the spinner fades in
    views().saveSnapshot(QStringLiteral("MonitorView-refreshing"));
    // This second click lands on a disabled button; the request count of 1 and the single
    // manualRefresh event below show that it started nothing.
    views().click(QStringLiteral("refreshButton"));

    ASSERT_TRUE(waitUntil([&] { return !views().monitor().isRefreshing(); }, std::chrono::seconds(5)));
    views().settle(std::chrono::milliseconds(30));
    const QStringList warnings = views().takeWarnings();
    // Exactly one warning is expected, naming the HTTP status; any extra warnings fail the test
    // and print their text.
    ASSERT_EQ(warnings.size(), 1) << warnings.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(warnings.first().contains(QLatin1String("HTTP 500")));
    EXPECT_EQ(server.requestCount("/v1/status"), 1u);
    EXPECT_EQ(views().monitor().proxyStatus(), ProxyStatus::unreachable);
    EXPECT_TRUE(views().item(QStringLiteral("unreachable"))->isVisible());
    EXPECT_EQ(views().text(QStringLiteral("unreachableText")), QStringLiteral("Could not reach status server"));
    // A failed refresh records no refresh time, so the header time stays hidden.
    EXPECT_FALSE(views().item(QStringLiteral("lastRefreshed"))->isVisible());
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::manualRefresh, 1));
    views().saveSnapshot(QStringLiteral("MonitorView-unreachable"));
}

TEST_F(MonitorViewTest, HeaderCountsUpFromTheLastRefresh)
{
    ASSERT_NE(loadMonitor(), nullptr);
    show({service(QStringLiteral("Acme"), QStringLiteral("operational"))});
    QQuickItem *time = views().item(QStringLiteral("lastRefreshed"));
    EXPECT_TRUE(time->isVisible());
    // Right after show() the count reads zero seconds.
    EXPECT_EQ(time->property("text").toString(), QStringLiteral("0 sec"));
    // 65 seconds should read as one minute and five seconds.
    clock->advance(std::chrono::seconds(65));
    // The text follows the clock at the next tick of the view's one-second timer.
    EXPECT_TRUE(waitUntil([&] { return time->property("text").toString() == QStringLiteral("1 min, 5 sec"); },
                          std::chrono::seconds(3)));
    views().saveSnapshot(QStringLiteral("MonitorView-header"));
}

TEST_F(MonitorViewTest, TheHeaderTimeKeepsItsPlaceAsItsDigitsChange)
{
    // A desktop font whose own digits differ in width, as the user's may.
    const QFont saved = QGuiApplication::font();
    // The test needs Cantarell installed; the assertion message names the package and the script
    // that installs it.
    QFont proportional(QStringLiteral("Cantarell"));
    ASSERT_EQ(QFontInfo(proportional).family(), QStringLiteral("Cantarell")) << "fonts-cantarell (scripts/install-deps.sh)";
    proportional.setPixelSize(10);
    // If '1' and '0' were equally wide in this font, the test would pass whatever the view did, so
    // it refuses to run on such a font.
    ASSERT_NE(QFontMetricsF(proportional).horizontalAdvance(QLatin1Char('1')),
              QFontMetricsF(proportional).horizontalAdvance(QLatin1Char('0')));
    QGuiApplication::setFont(proportional);
    // The guard puts the saved application font back even when a later ASSERT returns early, so
    // later tests keep the default font.
    struct RestoreFont { QFont font; ~RestoreFont() { QGuiApplication::setFont(font); } } restore{saved};

    ASSERT_NE(loadMonitor(), nullptr);
    show({service(QStringLiteral("Acme"), QStringLiteral("operational"))});
    QQuickItem *time = views().item(QStringLiteral("lastRefreshed"));
    QQuickItem *title = views().item(QStringLiteral("title"));
    // Where the time is drawn: its frame in the window, and the first column with ink in the
    // header between the title and the refresh button.
    struct Drawn { QRectF frame; int firstInk; };
    // The scan starts 4 pixels right of the title's right edge and samples the backdrop there, at
    // the time's vertical center. It walks the columns of the time's rows from left to right, and
    // the first pixel farther than 24 from the backdrop marks the first ink; no such pixel gives
    // -1.
    auto drawn = [&] {
        const QImage image = views().grab();
        const QRectF frame = time->mapRectToScene(QRectF(0, 0, time->width(), time->height()));
        const int from = int(title->mapRectToScene(QRectF(0, 0, title->width(), title->height())).right()) + 4;
        const QColor backdrop = image.pixelColor(from, int(frame.center().y()));
        for (int x = from; x < image.width(); ++x) {
            for (int y = int(frame.top()); y < int(frame.bottom()); ++y) {
                if (!colorNear(image.pixelColor(x, y), backdrop, 24))
                    return Drawn{frame, x};
            }
        }
        return Drawn{frame, -1};
    };
    // The first digit stays, the second changes: the first keeps its place only if every digit
    // takes the same width.
    QList<Drawn> seen;
    // 10, 11, 14 and 18 keep the first digit '1' and change only the second, whose widths differ
    // in this font.
    for (const int seconds : {10, 11, 14, 18}) {
        // The expected texts assume the refresh lies at second zero of this fake-clock minute, so
        // setting the seconds sets the elapsed time directly.
        clock->setNow(QDateTime(QDate(2025, 1, 6), QTime(12, 0, seconds), Qt::UTC));
        const QString expected = QStringLiteral("%1 sec").arg(seconds);
        ASSERT_TRUE(waitUntil([&] { return time->property("text").toString() == expected; }, std::chrono::seconds(3)));
        views().settle(std::chrono::milliseconds(20));
        seen.append(drawn());
        // A positive column shows that the digits were drawn where the scan looks.
        ASSERT_GT(seen.last().firstInk, 0) << seconds;
        views().saveSnapshot(QStringLiteral("MonitorView-header-%1s").arg(seconds));
    }
    // Frame and first ink must match the first reading exactly, so a shift of even one pixel after
    // a digit change fails.
    for (const Drawn &d : seen) {
        EXPECT_EQ(d.frame.left(), seen.first().frame.left());
        EXPECT_EQ(d.frame.width(), seen.first().frame.width());
        EXPECT_EQ(d.firstInk, seen.first().firstInk);
    }
}

TEST_F(MonitorViewTest, TheTimeSinceTheRefreshRestsWhileHiddenAndCatchesUpWhenShown)
{
    ASSERT_NE(loadMonitor(), nullptr);
    show({service(QStringLiteral("Acme"), QStringLiteral("operational"))});
    QQuickItem *time = views().item(QStringLiteral("lastRefreshed"));
    ASSERT_EQ(time->property("text").toString(), QStringLiteral("0 sec"));

    // Behind a hidden popover the one-second ticker does not run: the text stays.
    views().window()->hide();
    views().settle();
    // The controller treats the hidden window as inactive.
    EXPECT_FALSE(controller()->isActive());
    clock->advance(std::chrono::seconds(65));
    // 1.5 s is longer than one tick, so a running ticker would have updated the text by now.
    views().settle(std::chrono::milliseconds(1500));
    EXPECT_EQ(time->property("text").toString(), QStringLiteral("0 sec"));

    // Shown again, it is right at once, before any tick.
    views().window()->show();
    views().settle();
    EXPECT_TRUE(controller()->isActive());
    // This is checked without waiting: showing the window brings the text up to the clock at once.
    EXPECT_EQ(time->property("text").toString(), QStringLiteral("1 min, 5 sec"));
    clock->advance(std::chrono::seconds(10));
    // Once shown, the ticker runs again and follows the clock.
    EXPECT_TRUE(waitUntil([&] { return time->property("text").toString() == QStringLiteral("1 min, 15 sec"); },
                          std::chrono::seconds(3)));
}

TEST_F(MonitorViewTest, AnUnreadableStatusOffersTheReportAndPulseButNoChevron)
{
    ASSERT_NE(loadMonitor(), nullptr);
    show({service(QStringLiteral("Weird Cloud"), QStringLiteral("weird"), QStringLiteral("Status page changed"),
                  apiAndDashboard()),
          service(QStringLiteral("Fine Cloud"), QStringLiteral("operational"), QStringLiteral("All good"))});
    QQuickItem *weird = card(QStringLiteral("Weird Cloud"));
    ASSERT_NE(weird, nullptr);
    // An unreadable status gets a gray dot with no halo, 7 wide, against 13 for a dot with a halo.
    EXPECT_TRUE(colorNear(prop(weird, "statusDot", "dotColor").value<QColor>(), gray));
    EXPECT_FALSE(in(weird, "halo")->isVisible());
    EXPECT_EQ(in(weird, "statusDot")->width(), 7);
    QQuickItem *flag = in(weird, "reportButton");
    EXPECT_TRUE(flag->isVisible());
    EXPECT_EQ(flag->property("symbol").toString(), QStringLiteral("flag"));
    EXPECT_EQ(flag->property("helpText").toString(), QStringLiteral("Report Weird Cloud as broken"));
    EXPECT_TRUE(in(weird, "pulseButton")->isVisible());
    // The service has components, but this status offers no chevron to unfold them.
    EXPECT_FALSE(in(weird, "chevron")->isVisible());
    EXPECT_FALSE(in(weird, "reportedMark")->isVisible());
    // With no chevron, the line carries no help text.
    EXPECT_EQ(prop(weird, "lineHelp", "text").toString(), QString());

    QQuickItem *fine = card(QStringLiteral("Fine Cloud"));
    // An operational service offers neither the report button nor the pulse button.
    EXPECT_FALSE(in(fine, "reportButton")->isVisible());
    EXPECT_FALSE(in(fine, "pulseButton")->isVisible());
    EXPECT_TRUE(colorNear(prop(fine, "statusDot", "dotColor").value<QColor>(), green));

    // The help text shows on hover.
    views().hover(flag);
    // The settle gives the hover time to bring up the help text.
    views().settle(std::chrono::milliseconds(800));
    QObject *tip = weird->findChild<QObject *>(QStringLiteral("reportButtonHelp"));
    ASSERT_NE(tip, nullptr);
    EXPECT_TRUE(tip->property("shown").toBool());
    EXPECT_EQ(tip->property("text").toString(), QStringLiteral("Report Weird Cloud as broken"));
    views().saveSnapshot(QStringLiteral("MonitorView-report-help"));

    // Report, then Cancel: only the usage event.
    views().click(flag);
    views().settle(std::chrono::milliseconds(50));
    ASSERT_TRUE(popupOpen("reportConfirmation"));
    EXPECT_EQ(popupItem("reportConfirmation", "reportTitle")->property("text").toString(),
              QStringLiteral("Report broken status?"));
    EXPECT_EQ(popupItem("reportConfirmation", "reportMessage")->property("text").toString(),
              QStringLiteral("This will send \"Weird Cloud\" and its incident URL to the developer to investigate."));
    views().saveSnapshot(QStringLiteral("MonitorView-report-confirmation"));
    views().click(popupItem("reportConfirmation", "reportCancelButton"));
    views().settle(std::chrono::milliseconds(300));
    EXPECT_FALSE(popupOpen("reportConfirmation"));
    // Cancelling still counts one reportService event, but it stores nothing and leaves the flag
    // in place.
    ASSERT_TRUE(waitForTaps(AnalyticsEvent::reportService, 1));
    EXPECT_TRUE(storedCollection(QStringLiteral("reports")).isEmpty());
    EXPECT_TRUE(flag->isVisible());

    // Report, then Report: the checkmark.
    views().click(flag);
    views().settle(std::chrono::milliseconds(50));
    ASSERT_TRUE(popupOpen("reportConfirmation"));
    views().click(popupItem("reportConfirmation", "reportConfirmButton"));
    // After confirming, the checkmark replaces the flag and one report is stored.
    ASSERT_TRUE(waitUntil([&] { return in(weird, "reportedMark")->isVisible(); }, std::chrono::seconds(3)));
    EXPECT_FALSE(flag->isVisible());
    EXPECT_EQ(storedCollection(QStringLiteral("reports")).size(), 1);
    // Two events in all, one for each time the confirmation was opened, whether it was cancelled
    // or confirmed.
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::reportService, 2));
    views().settle(std::chrono::milliseconds(300));
    views().saveSnapshot(QStringLiteral("MonitorView-reported"));

    // After a restart (a new process reading the same settings file) the checkmark shows at once.
    harness.reset();
    std::unique_ptr<UserDefaults> restarted = reopenDefaults();
    UserDefaults::setStandard(restarted.get());
    ASSERT_NE(loadMonitor(), nullptr);
    show({service(QStringLiteral("Weird Cloud"), QStringLiteral("weird"), QStringLiteral("Status page changed"))});
    EXPECT_TRUE(in(card(QStringLiteral("Weird Cloud")), "reportedMark")->isVisible());
    EXPECT_FALSE(in(card(QStringLiteral("Weird Cloud")), "reportButton")->isVisible());
    // The view is destroyed before the shared defaults are restored, so it never runs against the
    // restarted defaults, which are freed when that pointer goes out of scope.
    harness.reset();
    UserDefaults::setStandard(defaults.get());
}

TEST_F(MonitorViewTest, AMajorOutageUnfoldsItsComponentsAndKeepsThemAcrossScrolling)
{
    QList<ProxyService> services{service(QStringLiteral("Acme Cloud"), QStringLiteral("major_outage"),
                                         QStringLiteral("Dashboard unavailable"), apiAndDashboard())};
    // Thirty more rows make the list long enough to scroll Acme's card out of view.
    for (int i = 0; i < 30; ++i)
        services.append(service(QStringLiteral("Service %1").arg(i, 2, 10, QLatin1Char('0')), QStringLiteral("operational"),
                                QStringLiteral("Operational")));
    ASSERT_NE(loadMonitor(), nullptr);
    show(services);

    QQuickItem *acme = card(QStringLiteral("Acme Cloud"));
    ASSERT_NE(acme, nullptr);
    EXPECT_TRUE(colorNear(prop(acme, "statusDot", "dotColor").value<QColor>(), red));
    EXPECT_TRUE(in(acme, "halo")->isVisible());
    // A major outage gets the halo and the wider dot, 13 wide.
    EXPECT_EQ(in(acme, "statusDot")->width(), 13);
    QQuickItem *chevron = in(acme, "chevron");
    EXPECT_TRUE(chevron->isVisible());
    EXPECT_EQ(chevron->property("name").toString(), QStringLiteral("chevron.down"));
    EXPECT_EQ(prop(acme, "lineHelp", "text").toString(), QStringLiteral("Show affected components"));
    EXPECT_FALSE(in(acme, "componentList")->property("open").toBool());
    // The halo breathes.
    views().settle(std::chrono::milliseconds(700));
    // After 700 ms of the breathing animation, the halo has grown past 1.1 and faded below 0.9.
    EXPECT_GT(prop(acme, "statusDot", "haloScale").toReal(), 1.1);
    EXPECT_LT(prop(acme, "statusDot", "haloOpacity").toReal(), 0.9);

    // Tapping the line opens the components, flips the chevron and counts one componentDrilldown
    // event.
    tapLine(acme);
    views().settle(std::chrono::milliseconds(400));
    EXPECT_TRUE(in(acme, "componentList")->property("open").toBool());
    EXPECT_EQ(chevron->property("name").toString(), QStringLiteral("chevron.up"));
    const QList<QQuickItem *> names = itemsNamed(acme, QStringLiteral("componentName"));
    const QList<QQuickItem *> labels = itemsNamed(acme, QStringLiteral("componentStatus"));
    ASSERT_EQ(names.size(), 2);
    ASSERT_EQ(labels.size(), 2);
    EXPECT_EQ(names.at(0)->property("text").toString(), QStringLiteral("API"));
    // An operational component is labelled Resolved, in green.
    EXPECT_EQ(labels.at(0)->property("text").toString(), QStringLiteral("Resolved"));
    EXPECT_TRUE(colorNear(opaque(labels.at(0)->property("color").value<QColor>()), green));
    EXPECT_EQ(names.at(1)->property("text").toString(), QStringLiteral("Dashboard"));
    EXPECT_EQ(labels.at(1)->property("text").toString(), QStringLiteral("Major Outage"));
    EXPECT_TRUE(colorNear(opaque(labels.at(1)->property("color").value<QColor>()), red));
    // The outage label is drawn at 80% opacity; opaque() removed that alpha for the hue check
    // above.
    EXPECT_NEAR(labels.at(1)->property("color").value<QColor>().alphaF(), 0.8, 0.01);
    EXPECT_GT(in(acme, "componentList")->height(), 20);
    views().saveSnapshot(QStringLiteral("MonitorView-expanded"));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::componentDrilldown, 1));

    // Scrolled far away the card is gone; back again, it is still open.
    QQuickItem *list = views().item(QStringLiteral("serviceList"));
    // Setting contentY to contentHeight minus height scrolls to the very end.
    list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    views().settle(std::chrono::milliseconds(100));
    dropReleasedItems();
    // The card has been destroyed, so whatever keeps it open cannot live in the card itself.
    EXPECT_EQ(card(QStringLiteral("Acme Cloud")), nullptr);
    list->setProperty("contentY", 0);
    views().settle(std::chrono::milliseconds(100));
    // This is a fresh card, and it comes back open.
    acme = card(QStringLiteral("Acme Cloud"));
    ASSERT_NE(acme, nullptr);
    EXPECT_TRUE(in(acme, "componentList")->property("open").toBool());
    EXPECT_EQ(in(acme, "chevron")->property("name").toString(), QStringLiteral("chevron.up"));

    // A refresh to partial outage keeps it open; to degraded closes it, with the chevron left.
    services[0].status = QStringLiteral("partial_outage");
    // A partial outage keeps the list open and turns the dot orange.
    show(services);
    EXPECT_TRUE(in(acme, "componentList")->property("open").toBool());
    EXPECT_TRUE(colorNear(prop(acme, "statusDot", "dotColor").value<QColor>(), orange));
    services[0].status = QStringLiteral("degraded");
    show(services);
    // Degraded closes the list but still shows a chevron, now pointing down.
    EXPECT_FALSE(in(acme, "componentList")->property("open").toBool());
    EXPECT_TRUE(in(acme, "chevron")->isVisible());
    EXPECT_EQ(in(acme, "chevron")->property("name").toString(), QStringLiteral("chevron.down"));
    // After a short settle, the closed list is no longer visible.
    views().settle(std::chrono::milliseconds(50));
    EXPECT_FALSE(in(acme, "componentList")->isVisible());
}

TEST_F(MonitorViewTest, TwoCopiesASecondApartAndTheClipboard)
{
    ASSERT_NE(loadMonitor(), nullptr);
    show({service(QStringLiteral("Acme Cloud"), QStringLiteral("major_outage"), QStringLiteral("Down"))});
    QQuickItem *acme = card(QStringLiteral("Acme Cloud"));
    QQuickItem *copy = in(acme, "copyLinkButton");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->property("symbol").toString(), QStringLiteral("doc.on.doc"));
    // A known old value makes sure the copied URL really came from this click.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));

    views().click(copy);
    EXPECT_EQ(copy->property("symbol").toString(), QStringLiteral("checkmark"));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://status.example.com/incidents/Acme-Cloud"));
    views().settle(std::chrono::milliseconds(200));
    views().saveSnapshot(QStringLiteral("MonitorView-copied"));
    clock->advance(std::chrono::milliseconds(1000));
    views().click(copy);
    EXPECT_EQ(copy->property("symbol").toString(), QStringLiteral("checkmark"));
    clock->advance(std::chrono::milliseconds(500));
    // Half a second after the second copy, and 1.5 s of fake time after the first, the symbol is
    // back to the copy icon.
    views().settle();
    EXPECT_EQ(copy->property("symbol").toString(), QStringLiteral("doc.on.doc"));
    // Each of the two copies counts one copyLink event.
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::copyLink, 2));

    // The status page opens in the browser, through the replaceable opener.
    views().click(in(acme, "openStatusPageButton"));
    // The opener records URLs instead of launching a browser, so the test can read what was
    // opened.
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.first(), QUrl(QStringLiteral("https://status.example.com/incidents/Acme-Cloud")));
}

TEST_F(MonitorViewTest, IncidentPulseOpensAboveTheListAndSurvivesScrolling)
{
    QList<ProxyService> services{service(QStringLiteral("Acme Cloud"), QStringLiteral("partial_outage"), QStringLiteral("Slow"))};
    for (int i = 0; i < 30; ++i)
        services.append(service(QStringLiteral("Service %1").arg(i), QStringLiteral("operational")));
    ASSERT_NE(loadMonitor(), nullptr);
    // Acme is put in the user's stack, which the pulse shows as the Personalized badge.
    views().monitor().setMyStack({QStringLiteral("Acme Cloud")});
    show(services);

    // Pressing the button opens the sheet, with a content item that describes Acme and its status.
    views().click(in(card(QStringLiteral("Acme Cloud")), "pulseButton"));
    views().settle(std::chrono::milliseconds(100));
    ASSERT_TRUE(popupOpen("pulseSheet"));
    QObject *sheet = harness->findObject(QStringLiteral("pulseSheet"));
    auto *pulse = sheet->property("content").value<QQuickItem *>();
    ASSERT_NE(pulse, nullptr);
    EXPECT_EQ(pulse->property("serviceName").toString(), QStringLiteral("Acme Cloud"));
    EXPECT_EQ(pulse->property("serviceStatus").toString(), QStringLiteral("partial_outage"));
    EXPECT_EQ(pulse->property("stackBadge").toString(), QStringLiteral("Personalized"));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::incidentPulse, 1));

    QQuickItem *list = views().item(QStringLiteral("serviceList"));
    // Scrolling to the end destroys Acme's card, but the sheet stays open and keeps the same
    // content object, so the pulse does not depend on the card.
    list->setProperty("contentY", list->property("contentHeight").toReal() - list->height());
    views().settle(std::chrono::milliseconds(100));
    dropReleasedItems();
    EXPECT_EQ(card(QStringLiteral("Acme Cloud")), nullptr);
    EXPECT_TRUE(popupOpen("pulseSheet"));
    EXPECT_EQ(sheet->property("content").value<QQuickItem *>(), pulse);
    views().settle(std::chrono::milliseconds(200));
    views().saveSnapshot(QStringLiteral("MonitorView-pulse-sheet"));

    // Closing the sheet ends it for the row; a new press makes a new sheet.
    QMetaObject::invokeMethod(sheet, "close");
    views().settle(std::chrono::milliseconds(300));
    EXPECT_FALSE(popupOpen("pulseSheet"));
    // Closing clears the controller's pulse row and the row's showPulse flag.
    EXPECT_EQ(controller()->pulseRow(), nullptr);
    EXPECT_FALSE(controller()->services()->rowFor(QStringLiteral("Acme Cloud"))->showPulse());
}

TEST_F(MonitorViewTest, ThePulseSheetHangsFromTheTopAsItsAnswerArrives)
{
    // An API key in the environment lets the pulse request go out; the key is removed at the end.
    qputenv("WEXLOBAR_API_KEY", QByteArray(64, 'f'));
    HttpTestServer::Reply answer;
    answer.body = R"({"summary":"Acme is degraded","analysis":"Queues are backed up","eta":"An hour","advice":"- Retry later"})";
    // A 400 ms delay keeps the sheet in its loading phase long enough to grab it.
    answer.delay = std::chrono::milliseconds(400);
    server.setReply("/api/incident-pulse", answer);
    ASSERT_NE(loadMonitor(QSize(380, 500)), nullptr);
    show({service(QStringLiteral("Acme Cloud"), QStringLiteral("partial_outage"), QStringLiteral("Slow"))});

    views().click(in(card(QStringLiteral("Acme Cloud")), "pulseButton"));
    ASSERT_TRUE(waitUntil([&] { return popupOpen("pulseSheet"); }, std::chrono::seconds(3)));
    QObject *sheet = harness->findObject(QStringLiteral("pulseSheet"));
    auto *pulse = sheet->property("content").value<QQuickItem *>();
    ASSERT_NE(pulse, nullptr);
    auto *background = sheet->property("background").value<QQuickItem *>();
    ASSERT_NE(background, nullptr);
    // The sheet as drawn: its frame in the window, and the band of its top edge and header
    // (title and close button), which the answer leaves as it was.
    auto frame = [&] { return background->mapRectToScene(QRectF(0, 0, background->width(), background->height())); };
    views().settle(std::chrono::milliseconds(100));
    // At 100 ms the answer has not arrived, so this grab shows the loading phase.
    ASSERT_EQ(pulse->property("phase").toString(), QStringLiteral("loading"));
    const QRectF before = frame();
    const QImage loading = views().grab();
    views().savePng(loading, QStringLiteral("MonitorView-pulse-loading"));

    ASSERT_TRUE(waitUntil([&] { return pulse->property("phase").toString() == QLatin1String("result"); }, std::chrono::seconds(3)));
    views().settle(std::chrono::milliseconds(500)); // the texts fade in
    const QRectF after = frame();
    const QImage answered = views().grab();
    views().savePng(answered, QStringLiteral("MonitorView-pulse-answered"));
    // The single press sent exactly one request to the server.
    EXPECT_EQ(server.requestCount("/api/incident-pulse"), 1u);
    // The answer made it grow, downwards: the top edge stays, and with it the header.
    EXPECT_GT(after.height(), before.height() + 20);
    EXPECT_EQ(after.top(), before.top());
    EXPECT_EQ(after.left(), before.left());
    // The band covers 48 rows starting 4 above the sheet's top, clipped to the sheet's frame
    // before the answer; more than 99% of its pixels must be unchanged.
    const QRect band = before.toAlignedRect().intersected(QRect(0, int(before.top()) - 4, 380, 48));
    int same = 0;
    int points = 0;
    for (int y = band.top(); y <= band.bottom(); ++y) {
        for (int x = band.left(); x <= band.right(); ++x) {
            ++points;
            if (loading.pixel(x, y) == answered.pixel(x, y))
                ++same;
        }
    }
    EXPECT_GT(double(same) / points, 0.99) << same << " of " << points << " pixels as they were, rows " << band.top() << " to "
                                           << band.bottom();
    qunsetenv("WEXLOBAR_API_KEY");
}

TEST_F(MonitorViewTest, OutsideTextIsShownAsPlainTextAndLoadsNothing)
{
    // The images in this markup point at the local server, so any text rendered as rich text would
    // show up as a request for an image.
    const QString img = QStringLiteral("<img src=\"%1/x.png\">").arg(server.baseUrl());
    const QString bold = QStringLiteral("<b>bold</b> <img src=\"%1/m.png\">").arg(server.baseUrl());
    ASSERT_NE(loadMonitor(), nullptr);
    show({service(img, QStringLiteral("weird"), bold),
          service(img + QStringLiteral(" 2"), QStringLiteral("major_outage"), bold,
                  QList<ServiceComponent>{{QStringLiteral("<img src=\"%1/c.png\">").arg(server.baseUrl()),
                                           QStringLiteral("major_outage")}})});
    QQuickItem *weird = card(img);
    ASSERT_NE(weird, nullptr);
    EXPECT_EQ(prop(weird, "serviceName", "text").toString(), img);
    // The letter is the name's first character, taken literally.
    EXPECT_EQ(prop(weird, "letter", "text").toString(), QStringLiteral("<"));
    // Hovering, tapping the second card's line and opening the confirmation bring the help text,
    // the component list and the dialog on screen, so their texts are checked too.
    views().hover(in(weird, "reportButton"));
    views().settle(std::chrono::milliseconds(800));
    tapLine(card(img + QStringLiteral(" 2")));
    views().settle(std::chrono::milliseconds(400));
    views().click(in(weird, "reportButton"));
    views().settle(std::chrono::milliseconds(300));
    ASSERT_TRUE(popupOpen("reportConfirmation"));

    // Every text on screen that holds the markup is drawn as plain text, and shows it literally.
    int markupTexts = 0;
    // Every QQuickText in the window that holds "<img" must use Qt::PlainText.
    for (QQuickItem *o : itemsBelow(harness->window()->contentItem())) {
        if (!o->inherits("QQuickText"))
            continue;
        const QString text = o->property("text").toString();
        if (!text.contains(QLatin1String("<img")))
            continue;
        ++markupTexts;
        EXPECT_EQ(o->property("textFormat").toInt(), int(Qt::PlainText)) << text.toStdString();
    }
    EXPECT_GE(markupTexts, 6); // names, messages, the component, the help text, the confirmation
    views().saveSnapshot(QStringLiteral("MonitorView-markup"));
    // 300 ms gives any image load time to reach the server before the counts are read.
    spinEventLoop(std::chrono::milliseconds(300));
    EXPECT_EQ(server.requestCount("/x.png"), 0u);
    EXPECT_EQ(server.requestCount("/m.png"), 0u);
    EXPECT_EQ(server.requestCount("/c.png"), 0u);
}

TEST_F(MonitorViewTest, ServicesThatComeAndGoChangeTheListRowByRow)
{
    ASSERT_NE(loadMonitor(), nullptr);
    // More than ten, since the last ten cannot be switched off.
    QList<ProxyService> services{service(QStringLiteral("Alpha"), QStringLiteral("operational")),
                                 service(QStringLiteral("Beta"), QStringLiteral("major_outage")),
                                 service(QStringLiteral("Gamma"), QStringLiteral("degraded"))};
    for (int i = 0; i < 10; ++i)
        services.append(service(QStringLiteral("Service %1").arg(i), QStringLiteral("operational")));
    show(services);
    ServiceListModel *model = controller()->services();
    // The spies tell row-level changes apart from a reset of the whole model.
    QSignalSpy resets(model, &QAbstractItemModel::modelReset);
    QSignalSpy removed(model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy inserted(model, &QAbstractItemModel::rowsInserted);

    // Toggling Gamma off removes exactly one row, and its card goes.
    views().monitor().toggle(QStringLiteral("Gamma"));
    views().settle(std::chrono::milliseconds(500));
    dropReleasedItems();
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(card(QStringLiteral("Gamma")), nullptr);
    // Toggling it back inserts exactly one row, and the new card starts translucent.
    views().monitor().toggle(QStringLiteral("Gamma"));
    views().settle(std::chrono::milliseconds(50));
    EXPECT_EQ(inserted.size(), 1);
    ASSERT_NE(card(QStringLiteral("Gamma")), nullptr);
    EXPECT_LT(card(QStringLiteral("Gamma"))->opacity(), 1.0); // fading in
    views().settle(std::chrono::milliseconds(500));
    EXPECT_DOUBLE_EQ(card(QStringLiteral("Gamma"))->opacity(), 1.0);
    // No reset at any point: every change arrived row by row.
    EXPECT_EQ(resets.size(), 0);
    views().saveSnapshot(QStringLiteral("MonitorView-list"));
}

TEST_F(MonitorViewTest, LongMessagesScrollAndShortOnesStandStill)
{
    const QString longMessage = QStringLiteral(
        "Elevated error rates on the dashboard and API for customers in several regions; engineers are investigating");
    ASSERT_NE(loadMonitor(), nullptr);
    show({service(QStringLiteral("Long"), QStringLiteral("degraded"), longMessage),
          service(QStringLiteral("Short"), QStringLiteral("degraded"), QStringLiteral("Minor delays"))});
    QQuickItem *longCard = card(QStringLiteral("Long"));
    QQuickItem *message = in(longCard, "serviceMessage");
    ASSERT_NE(message, nullptr);
    // The long message is wider than its room, so it scrolls, and its marquee starts at offset 0.
    EXPECT_TRUE(message->property("scrolls").toBool());
    auto *scrolling = longCard->findChild<QQuickItem *>(QStringLiteral("scrollingMarquee"));
    ASSERT_NE(scrolling, nullptr);
    EXPECT_EQ(scrolling->property("offset").toReal(), 0);
    // 1.6 s is past the marquee's first pause, so by now it has slid left.
    views().settle(std::chrono::milliseconds(1600));
    EXPECT_LT(scrolling->property("offset").toReal(), -2);
    views().saveSnapshot(QStringLiteral("MonitorView-marquee"));

    QQuickItem *shortMessage = in(card(QStringLiteral("Short")), "serviceMessage");
    EXPECT_FALSE(shortMessage->property("scrolls").toBool());
    // A short message gets no scrolling marquee item at all.
    EXPECT_EQ(card(QStringLiteral("Short"))->findChild<QQuickItem *>(QStringLiteral("scrollingMarquee")), nullptr);
}
