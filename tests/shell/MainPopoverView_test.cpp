/*
 * Drives the QML MainPopoverView through a harness that loads it, finds items by objectName,
 * clicks and hovers them, lets animations run for a set time and grabs images, then checks layout,
 * colours and state against the StatusManager and tip managers behind the view. The fixture's
 * crashReporter lines and usage list record tab switches and tip events, and opener collects the
 * URLs handed out, so side effects are checked directly. Resolvers set before loading replace tab
 * views and slot cards with probe components whose lifetime QPointers can follow. Remote tips are
 * written to the remote-config file, activated as a successful fetch would, and evaluated before
 * the popover loads.
 */
#include "PopoverTestSupport.h"

#include "tests/support/HttpTestServer.h"
#include "tests/support/Samples.h"
#include "tests/support/ShownItems.h"
#include "WexloBar/engine/ProxyResponseDecoder.h"
#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/platform/UserDefaults.h"
#include "WexloBar/shell/FeatureTipManager.h"
#include "WexloBar/shell/ReviewPromptManager.h"
#include "WexloBar/ui/SymbolMap.h"

#include <QFile>

#include <algorithm>

#include <QPointer>
#include <QJSValue>
#include <QQmlComponent>
#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

// The accent purple at the given alpha. Accent tab symbols are compared against it at 1.0 and
// 0.45, and selected accent fills at 0.1.
QColor purpleAt(double opacity)
{
    QColor c(0xbf, 0x5a, 0xf2);
    c.setAlphaF(float(opacity));
    return c;
}

// Indexed by tab number, so the order must match PopoverNavigation's values from Monitor to
// Settings. These names build the sidebar button names and match the expected log lines.
const char *const caseNames[] = {"monitor", "services", "myStack", "history", "digest", "settings"};

class MainPopoverViewTest : public PopoverTest
{
protected:
    QQuickItem *loadPopover() { return loadPopoverFrame(*harness); }

    int selectedTab() const { return harness->rootItem()->property("selectedTab").toInt(); }
    // Sidebar buttons are found as sidebarButton_ followed by the tab's name from caseNames.
    QQuickItem *button(int tab) const
    {
        return harness->item(QStringLiteral("sidebarButton_") + QLatin1String(caseNames[tab]));
    }
    // The item the tabView currently holds. It is null when no view could be built.
    QQuickItem *tabViewItem() const
    {
        return harness->property(QStringLiteral("tabView"), "item").value<QQuickItem *>();
    }
    // The item's frame in the popover's coordinates.
    QRectF frameOf(QQuickItem *item) const
    {
        return item->mapRectToItem(harness->rootItem(), QRectF(0, 0, item->width(), item->height()));
    }
    // An item counts as shown only when it exists, is visible and has opacity above zero, so a
    // layer that has faded out reads as hidden.
    bool isShown(const QString &objectName) const
    {
        QQuickItem *found = harness->findItem(objectName);
        return found && found->isVisible() && found->opacity() > 0;
    }
    QColor colorProperty(QQuickItem *item, const char *name) const { return item->property(name).value<QColor>(); }

    // The item a named slot currently holds, read from its item property. It is null when the slot
    // is empty.
    QQuickItem *slotCard(const QString &slot) const { return harness->property(slot, "item").value<QQuickItem *>(); }
    // The monitor's feature-tip manager, showing a tip with this id and action.
    FeatureTipManager *tipManagerShowing(const QString &id, const QString &action)
    {
        // Built on the harness's monitor and handed a tip directly, so no first-launch date or
        // pacing is involved. Only id and action are set, and the remaining fields keep their
        // defaults.
        auto *tips = new FeatureTipManager(&harness->monitor());
        FeatureTip tip;
        tip.id = id;
        tip.action = action;
        tips->setCurrentTip(tip);
        return tips;
    }
    static QStringList dismissedTips()
    {
        // Read from the standard defaults. An absent list reads as empty.
        return UserDefaults::standard().stringListValue(FeatureTipManager::dismissedIdsKey).value_or(QStringList());
    }
};

// Selects every tab in turn, then checks each button's selection flag, badge and colours against
// which tab is selected. Afterwards it checks the log and usage entries the six clicks recorded.
TEST_F(MainPopoverViewTest, EachTabSelectedShowsTheSidebarGroupsAccentTabsAndFooter)
{
    ASSERT_TRUE(loadPopover());
    EXPECT_EQ(selectedTab(), PopoverNavigation::Monitor);

    // Three groups: Monitor and Services; the accent tabs; Settings alone, 10 apart.
    const QRectF services = frameOf(button(PopoverNavigation::Services));
    const QRectF monitor = frameOf(button(PopoverNavigation::Monitor));
    const QRectF myStack = frameOf(button(PopoverNavigation::MyStack));
    const QRectF digest = frameOf(button(PopoverNavigation::Digest));
    const QRectF settings = frameOf(button(PopoverNavigation::Settings));
    EXPECT_DOUBLE_EQ(services.top() - monitor.bottom(), 2);
    EXPECT_DOUBLE_EQ(myStack.top() - services.bottom(), 10);
    EXPECT_DOUBLE_EQ(settings.top() - digest.bottom(), 10);
    const QRectF footer = frameOf(harness->item(QStringLiteral("sidebarFooter")));
    EXPECT_GT(footer.top(), settings.bottom() + 100); // the flexible space between
    EXPECT_EQ(frameOf(harness->item(QStringLiteral("sidebar"))).width(), 70);
    EXPECT_EQ(harness->text(QStringLiteral("appName")), QStringLiteral("WexloBar"));
    EXPECT_EQ(harness->text(QStringLiteral("appVersion")), QStringLiteral("v") + BuildSettings::appVersion());
    EXPECT_FALSE(BuildSettings::appVersion().isEmpty());

    // Each pass also saves a snapshot per tab, named after the tab's case name.
    for (int tab = 0; tab < 6; ++tab) {
        SCOPED_TRACE(caseNames[tab]);
        harness->click(button(tab));
        // Colours are read only after 350 ms of settling, so a colour change still under way
        // cannot skew them.
        harness->settle(350ms);
        EXPECT_EQ(selectedTab(), tab);
        harness->saveSnapshot(QStringLiteral("MainPopoverView-tab-") + QLatin1String(caseNames[tab]));

        for (int other = 0; other < 6; ++other) {
            QQuickItem *b = button(other);
            // MyStack through Digest are the accent tabs. The range check relies on MyStack,
            // History and Digest being consecutive values.
            const bool accent = other >= PopoverNavigation::MyStack && other <= PopoverNavigation::Digest;
            const bool selected = other == tab;
            EXPECT_EQ(b->property("isSelected").toBool(), selected);
            QQuickItem *badge = nullptr;
            // Takes the last sidebarBadge found under the button, and asserts that one was found.
            for (QQuickItem *child : b->findChildren<QQuickItem *>(QStringLiteral("sidebarBadge")))
                badge = child;
            ASSERT_TRUE(badge);
            EXPECT_EQ(badge->isVisible(), accent);
            const QColor symbol = colorProperty(b, "symbolColor");
            const QColor fill = colorProperty(b, "fill");
            if (accent) {
                EXPECT_TRUE(colorNear(symbol, purpleAt(selected ? 1.0 : 0.45)));
                EXPECT_TRUE(colorNear(fill, selected ? purpleAt(0.1) : QColor(Qt::transparent), 1));
            } else {
                EXPECT_TRUE(colorNear(symbol, QColor::fromRgbF(1, 1, 1, selected ? 0.85f : 0.25f)));
                EXPECT_TRUE(colorNear(fill, selected ? QColor::fromRgbF(1, 1, 1, 0.08f) : QColor(Qt::transparent), 1));
            }
        }
    }
    EXPECT_EQ(crashReporter.lines, (QStringList{QStringLiteral("Tab: monitor"), QStringLiteral("Tab: services"),
                                                QStringLiteral("Tab: myStack"), QStringLiteral("Tab: history"),
                                                QStringLiteral("Tab: digest"), QStringLiteral("Tab: settings")}));
    // The accent tabs record their feature names in usage rather than tab_ names, while the log
    // always reads "Tab: " plus the case name.
    EXPECT_EQ(usage, (QStringList{QStringLiteral("tab_monitor"), QStringLiteral("tab_services"), QStringLiteral("my_stack"),
                                  QStringLiteral("incident_history"), QStringLiteral("weekly_digest"),
                                  QStringLiteral("tab_settings")}));

    // The selected accent tab is purple on screen: its background is tinted, the others' not.
    harness->click(button(PopoverNavigation::History));
    harness->settle(350ms);
    const QImage image = harness->grab();
    const QRectF history = frameOf(button(PopoverNavigation::History));
    const QRectF stack = frameOf(button(PopoverNavigation::MyStack));
    // Samples a pixel 7 right of and 3 below each button's corner, inside its fill. Red minus
    // green is larger for a purple tint than for an untinted fill, so the selected accent button
    // must score higher.
    const QColor selectedFill = image.pixelColor(int(history.left() + 7), int(history.top() + 3));
    const QColor otherFill = image.pixelColor(int(stack.left() + 7), int(stack.top() + 3));
    EXPECT_GT(selectedFill.red() - selectedFill.green(), otherFill.red() - otherFill.green());
}

// A second click on the tab already shown is logged and counted again, yet the view object stays
// the same. The QPointer would be null, or point to a different item, if the view were rebuilt.
TEST_F(MainPopoverViewTest, PressingTheShownTabRecordsItAgainAndChangesNothing)
{
    PopoverTabs::setViewUrlResolver([](AppTab) { return tabProbeUrl(); });
    ASSERT_TRUE(loadPopover());
    QPointer<QQuickItem> view = tabViewItem();
    ASSERT_TRUE(view);
    harness->click(button(PopoverNavigation::Monitor));
    harness->click(button(PopoverNavigation::Monitor));
    harness->settle(50ms);
    EXPECT_EQ(selectedTab(), PopoverNavigation::Monitor);
    EXPECT_EQ(crashReporter.lines, (QStringList{QStringLiteral("Tab: monitor"), QStringLiteral("Tab: monitor")}));
    EXPECT_EQ(usage, (QStringList{QStringLiteral("tab_monitor"), QStringLiteral("tab_monitor")}));
    EXPECT_EQ(tabViewItem(), view.data()); // the same view, not a new one
}

// Hovering an unselected accent tab gives the white hover fill rather than purple, and scales the
// button by 4 percent. Moving the pointer to the content area undoes both.
TEST_F(MainPopoverViewTest, AHoveredUnselectedAccentTabIsWhiteNotPurple)
{
    ASSERT_TRUE(loadPopover());
    QQuickItem *history = button(PopoverNavigation::History);
    harness->hover(history);
    harness->settle(300ms);
    EXPECT_TRUE(history->property("isHovered").toBool());
    EXPECT_TRUE(colorNear(colorProperty(history, "fill"), QColor::fromRgbF(1, 1, 1, 0.05f), 1));
    EXPECT_DOUBLE_EQ(history->scale(), 1.04);
    harness->saveSnapshot(QStringLiteral("MainPopoverView-hover-history"));

    harness->hover(harness->item(QStringLiteral("tabContent")));
    harness->settle(300ms);
    EXPECT_FALSE(history->property("isHovered").toBool());
    EXPECT_DOUBLE_EQ(history->scale(), 1.0);
}

// Each selection builds a new view and deletes the previous one, which the QPointers show by going
// null. State set on a view does not survive leaving the tab and coming back.
TEST_F(MainPopoverViewTest, TheSelectedTabsViewIsBuiltAfreshAndTheOldOneDiscarded)
{
    PopoverTabs::setViewUrlResolver([](AppTab tab) {
        return tab == AppTab::settings ? QUrl(QStringLiteral("qrc:/WexloBar/Settings/NotCompiledIn.qml")) : tabProbeUrl();
    });
    ASSERT_TRUE(loadPopover());

    QPointer<QQuickItem> monitorView = tabViewItem();
    ASSERT_TRUE(monitorView);
    // The view receives the harness's monitor and fills the tabView's width.
    EXPECT_EQ(monitorView->property("monitor").value<QObject *>(), &harness->monitor());
    EXPECT_EQ(monitorView->width(), harness->item(QStringLiteral("tabView"))->width());

    harness->click(button(PopoverNavigation::Services));
    QPointer<QQuickItem> servicesView = tabViewItem();
    ASSERT_TRUE(servicesView);
    // localState must read 0 on the rebuilt Services view later, proving that view is a fresh
    // instance.
    servicesView->setProperty("localState", 5);
    harness->settle(50ms);
    EXPECT_FALSE(monitorView);

    harness->click(button(PopoverNavigation::Digest));
    harness->settle(50ms);
    EXPECT_FALSE(servicesView);
    harness->click(button(PopoverNavigation::Services));
    ASSERT_TRUE(tabViewItem());
    EXPECT_EQ(tabViewItem()->property("localState").toInt(), 0);

    // A view that is not compiled in leaves an empty area, and no warning.
    harness->click(button(PopoverNavigation::Settings));
    harness->settle(50ms);
    EXPECT_EQ(tabViewItem(), nullptr);
    harness->saveSnapshot(QStringLiteral("MainPopoverView-empty-tab"));
}

// The stale banner shows the time of the last successful refresh, fixed at 21:07 today so the
// detail text can be compared exactly. A connected status hides the banner again.
TEST_F(MainPopoverViewTest, ProxyBannerShowsHowOldTheDataIsAndRestarts)
{
    StatusManager &monitor = harness->monitor();
    ASSERT_TRUE(loadPopover());
    EXPECT_FALSE(isShown(QStringLiteral("proxyBanner")));

    StatusManagerTestAccess::setLastSuccessfulRefresh(monitor, QDateTime(QDate::currentDate(), QTime(21, 7)));
    StatusManagerTestAccess::setProxyStatus(monitor, ProxyStatus::stale);
    harness->settle(50ms);
    ASSERT_TRUE(isShown(QStringLiteral("proxyBanner")));
    EXPECT_EQ(harness->text(QStringLiteral("proxyBannerTitle")), QStringLiteral("Status data may be outdated"));
    EXPECT_EQ(harness->text(QStringLiteral("proxyBannerDetail")), QStringLiteral("Showing data from 21:07"));
    EXPECT_EQ(harness->property(QStringLiteral("proxyBannerSymbol"), "name").toString(),
              QStringLiteral("clock.badge.exclamationmark"));
    harness->saveSnapshot(QStringLiteral("MainPopoverView-proxy-stale"));

    // The banner pushes the sidebar down.
    const QRectF banner = frameOf(harness->item(QStringLiteral("proxyBanner")));
    EXPECT_DOUBLE_EQ(frameOf(harness->item(QStringLiteral("sidebar"))).top(), banner.bottom());

    QSignalSpy posted(&NotificationCenter::shared(), &NotificationCenter::posted);
    // Restart posts the WexloBarRestart notification once and leaves the selected tab where it
    // was.
    harness->click(QStringLiteral("restartButton"));
    ASSERT_EQ(posted.count(), 1);
    EXPECT_EQ(posted.at(0).at(0).toString(), QStringLiteral("WexloBarRestart"));
    EXPECT_EQ(selectedTab(), PopoverNavigation::Monitor);

    StatusManagerTestAccess::setProxyStatus(monitor, ProxyStatus::connected);
    harness->settle(50ms);
    EXPECT_FALSE(isShown(QStringLiteral("proxyBanner")));
}

// With no successful refresh recorded, the detail falls back to the word unknown.
TEST_F(MainPopoverViewTest, UnreachableBeforeAnySuccessReadsUnknown)
{
    StatusManagerTestAccess::setProxyStatus(harness->monitor(), ProxyStatus::unreachable);
    ASSERT_TRUE(loadPopover());
    ASSERT_TRUE(isShown(QStringLiteral("proxyBanner")));
    EXPECT_EQ(harness->text(QStringLiteral("proxyBannerTitle")), QStringLiteral("Connection issue"));
    EXPECT_EQ(harness->text(QStringLiteral("proxyBannerDetail")), QStringLiteral("Showing data from unknown"));
    EXPECT_EQ(harness->property(QStringLiteral("proxyBannerSymbol"), "name").toString(), QStringLiteral("wifi.slash"));
    harness->saveSnapshot(QStringLiteral("MainPopoverView-proxy-unreachable"));
}

// Download hands the URL to the opener and leaves the banner up. Dismissing sets the state to
// upToDate and opens nothing more.
TEST_F(MainPopoverViewTest, AnAvailableUpdateCanBeDownloadedAndDismissed)
{
    StatusManager &monitor = harness->monitor();
    const QString url = QStringLiteral("https://downloads.example.com/WexloBar-2.0.tar.gz");
    monitor.setUpdateState(UpdateState::available(url, QStringLiteral("Bug fixes")));
    ASSERT_TRUE(loadPopover());
    ASSERT_TRUE(isShown(QStringLiteral("updateBanner")));
    EXPECT_FALSE(isShown(QStringLiteral("updateOverlayLayer")));
    EXPECT_EQ(harness->text(QStringLiteral("updateBannerTitle")), QStringLiteral("Update available"));
    EXPECT_EQ(harness->text(QStringLiteral("updateBannerNotes")), QStringLiteral("Bug fixes"));
    harness->saveSnapshot(QStringLiteral("MainPopoverView-update-available"));

    harness->click(QStringLiteral("downloadButton"));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(url)});
    EXPECT_TRUE(isShown(QStringLiteral("updateBanner")));

    harness->click(QStringLiteral("dismissUpdateButton"));
    harness->settle(50ms);
    EXPECT_FALSE(isShown(QStringLiteral("updateBanner")));
    EXPECT_EQ(monitor.updateState(), UpdateState::upToDate());
    EXPECT_EQ(opener.opened.size(), 1);
}

// A file: link is never passed to the opener, and the banner stays. Empty notes hide the notes
// label.
TEST_F(MainPopoverViewTest, AnUpdateBannerWithoutNotesOrWithALinkThatIsNotAWebLink)
{
    StatusManager &monitor = harness->monitor();
    monitor.setUpdateState(UpdateState::available(QStringLiteral("file:///etc/passwd"), QString()));
    ASSERT_TRUE(loadPopover());
    ASSERT_TRUE(isShown(QStringLiteral("updateBanner")));
    EXPECT_FALSE(harness->item(QStringLiteral("updateBannerNotes"))->isVisible());
    harness->click(QStringLiteral("downloadButton"));
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(isShown(QStringLiteral("updateBanner")));

    // Long notes stay on one line.
    monitor.setUpdateState(UpdateState::available(QStringLiteral("https://example.com/"),
                                                  QString(QStringLiteral("A much longer line of notes ")).repeated(6)));
    harness->settle(50ms);
    QQuickItem *notes = harness->item(QStringLiteral("updateBannerNotes"));
    // One line and truncated: long notes are elided rather than wrapped.
    EXPECT_EQ(notes->property("lineCount").toInt(), 1);
    EXPECT_TRUE(notes->property("truncated").toBool());
}

// A required update must dim the whole popover, centre its card and block input beneath it. Each
// of three sampled points must be at most 70 percent as light as before, plus one for rounding.
TEST_F(MainPopoverViewTest, ARequiredUpdateCoversEverythingAndDisablesIt)
{
    StatusManager &monitor = harness->monitor();
    StatusManagerTestAccess::setProxyStatus(monitor, ProxyStatus::stale);
    const QString url = QStringLiteral("https://downloads.example.com/WexloBar-3.0.tar.gz");
    ASSERT_TRUE(loadPopover());
    harness->click(button(PopoverNavigation::Services));
    // Clears what the Services click recorded, so any entry that appears later must come from a
    // click made under the overlay.
    crashReporter.lines.clear();
    usage.clear();
    const QImage uncovered = harness->grab();

    monitor.setUpdateState(UpdateState::required(url, QString()));
    harness->settle(400ms);
    // Dimmed all over, and the card centred.
    const QImage covered = harness->grab();
    for (const QPoint at : {QPoint(200, 470), QPoint(100, 15), QPoint(13, 350)}) {
        EXPECT_LT(covered.pixelColor(at).lightness(), uncovered.pixelColor(at).lightness() * 0.7 + 1)
            << at.x() << "," << at.y();
    }
    const QRectF card = frameOf(harness->item(QStringLiteral("overlayCard")));
    EXPECT_DOUBLE_EQ(card.center().x(), 190);
    EXPECT_DOUBLE_EQ(card.center().y(), 250);
    const QRectF title = frameOf(harness->item(QStringLiteral("overlayTitle")));
    const qreal titleWidth = harness->property(QStringLiteral("overlayTitle"), "contentWidth").toReal();
    // Works out the centre of the title's drawn text from its content width, so a label
    // left-aligned in a wide centred box would still fail.
    EXPECT_NEAR(title.left() + (title.width() - titleWidth) / 2 + titleWidth / 2, 190, 1);
    EXPECT_EQ(harness->property(QStringLiteral("overlayTitle"), "horizontalAlignment").toInt(), int(Qt::AlignHCenter));
    ASSERT_TRUE(isShown(QStringLiteral("updateOverlay")));
    EXPECT_DOUBLE_EQ(harness->item(QStringLiteral("updateOverlayLayer"))->opacity(), 1.0);
    EXPECT_FALSE(isShown(QStringLiteral("updateBanner")));
    EXPECT_FALSE(harness->item(QStringLiteral("mainColumn"))->isEnabled());
    // Only the icon, the title, the divider and the two buttons.
    EXPECT_TRUE(isShown(QStringLiteral("overlayIcon")));
    EXPECT_EQ(harness->text(QStringLiteral("overlayTitle")), QStringLiteral("Update Required"));
    EXPECT_FALSE(harness->item(QStringLiteral("overlayNotes"))->isVisible());
    EXPECT_TRUE(isShown(QStringLiteral("overlayDivider")));
    EXPECT_TRUE(isShown(QStringLiteral("downloadUpdateButton")));
    EXPECT_EQ(harness->text(QStringLiteral("quitAppButton")), QStringLiteral("Quit App"));
    EXPECT_EQ(harness->item(QStringLiteral("overlayCard"))->width(), 260);
    harness->saveSnapshot(QStringLiteral("MainPopoverView-update-required"));

    // Nothing under it answers: sidebar, banner, tab.
    harness->click(button(PopoverNavigation::Digest));
    // Neither this click nor the sidebar click before it may reach its target beneath the overlay.
    harness->click(QStringLiteral("restartButton"));
    harness->settle(50ms);
    EXPECT_EQ(selectedTab(), PopoverNavigation::Services);
    EXPECT_TRUE(crashReporter.lines.isEmpty());
    EXPECT_TRUE(usage.isEmpty());

    harness->click(QStringLiteral("downloadUpdateButton"));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(url)});
    harness->settle(50ms);
    // Downloading does not lift the required state. Only a later state that is not required does.
    EXPECT_TRUE(isShown(QStringLiteral("updateOverlay")));
    EXPECT_EQ(monitor.updateState().kind, UpdateState::Kind::updateRequired);
    harness->click(QStringLiteral("quitAppButton"));
    EXPECT_EQ(quitRequests, 1);

    // A later check that finds no required update lifts it.
    monitor.setUpdateState(UpdateState::upToDate());
    harness->settle(400ms);
    EXPECT_FALSE(isShown(QStringLiteral("updateOverlayLayer")));
    EXPECT_TRUE(harness->item(QStringLiteral("mainColumn"))->isEnabled());
    harness->click(button(PopoverNavigation::Digest));
    EXPECT_EQ(selectedTab(), PopoverNavigation::Digest);
}

// Eight sentences of notes must wrap fully: more than three lines, none cut off, and a label tall
// enough for its content. A link that is not a URL opens nothing.
TEST_F(MainPopoverViewTest, LongRequiredNotesWrapOntoAsManyLinesAsTheyNeed)
{
    QString notes;
    for (int i = 1; i <= 8; ++i)
        notes += QStringLiteral("Change number %1 in this release. ").arg(i);
    harness->monitor().setUpdateState(UpdateState::required(QStringLiteral("not a link"), notes));
    ASSERT_TRUE(loadPopover());
    harness->settle(400ms);
    QQuickItem *shown = harness->item(QStringLiteral("overlayNotes"));
    EXPECT_TRUE(shown->isVisible());
    EXPECT_GT(shown->property("lineCount").toInt(), 3);
    EXPECT_FALSE(shown->property("truncated").toBool());
    EXPECT_GE(shown->height(), shown->property("contentHeight").toReal());
    harness->saveSnapshot(QStringLiteral("MainPopoverView-update-required-notes"));
    harness->click(QStringLiteral("downloadUpdateButton"));
    EXPECT_TRUE(opener.opened.isEmpty());
}

// Each request flag switches the tab and is lowered again at once by the popover, so raising it a
// second time works again.
TEST_F(MainPopoverViewTest, OpenTabRequestsSwitchAndAreTakenBack)
{
    StatusManager &monitor = harness->monitor();
    ASSERT_TRUE(loadPopover());
    harness->click(button(PopoverNavigation::Services));
    crashReporter.lines.clear();
    usage.clear();

    monitor.setRequestOpenDigest(true);
    harness->settle(50ms);
    EXPECT_EQ(selectedTab(), PopoverNavigation::Digest);
    EXPECT_FALSE(monitor.requestOpenDigest());
    harness->saveSnapshot(QStringLiteral("MainPopoverView-open-digest"));

    harness->click(button(PopoverNavigation::Services));
    crashReporter.lines.clear();
    usage.clear();
    monitor.setRequestOpenDigest(true);
    // No settling here: the switch happens during the flag change itself.
    EXPECT_EQ(selectedTab(), PopoverNavigation::Digest);
    EXPECT_FALSE(monitor.requestOpenDigest());

    monitor.setRequestOpenMyStack(true);
    EXPECT_EQ(selectedTab(), PopoverNavigation::MyStack);
    EXPECT_FALSE(monitor.requestOpenMyStack());
    monitor.setRequestOpenHistory(true);
    EXPECT_EQ(selectedTab(), PopoverNavigation::History);
    EXPECT_FALSE(monitor.requestOpenHistory());
    // Lowering a flag does nothing.
    monitor.setRequestOpenDigest(false);
    EXPECT_EQ(selectedTab(), PopoverNavigation::History);
    // These switches are neither logged nor counted.
    EXPECT_TRUE(crashReporter.lines.isEmpty());
    EXPECT_TRUE(usage.isEmpty());
}

// A flag already raised when the view is built is not acted on. Only the next change, even one to
// the same value, triggers the switch.
TEST_F(MainPopoverViewTest, AFlagRaisedBeforeThePopoverIsBuiltWaitsForTheNextChange)
{
    StatusManager &monitor = harness->monitor();
    monitor.setRequestOpenHistory(true);
    ASSERT_TRUE(loadPopover());
    EXPECT_EQ(selectedTab(), PopoverNavigation::Monitor);
    EXPECT_TRUE(monitor.requestOpenHistory());
    monitor.setRequestOpenHistory(true);
    EXPECT_EQ(selectedTab(), PopoverNavigation::History);
    EXPECT_FALSE(monitor.requestOpenHistory());
}

// handleTipAction maps both navigate: forms and bare names to tabs, and sends webhooks to
// Settings. Each known route starts from Services, so a route that failed to move would show.
// Unknown actions, including a wrong case, services and the empty string, leave the tab where it
// is.
TEST_F(MainPopoverViewTest, TipActionsLandOnTheirTabsAndUnknownOnesLeaveIt)
{
    ASSERT_TRUE(loadPopover());
    QObject *root = harness->rootObject();
    const std::pair<const char *, int> routes[] = {
        {"navigate:settings", PopoverNavigation::Settings}, {"navigate:myStack", PopoverNavigation::MyStack},
        {"my_stack", PopoverNavigation::MyStack},           {"navigate:history", PopoverNavigation::History},
        {"history", PopoverNavigation::History},            {"navigate:digest", PopoverNavigation::Digest},
        {"webhooks", PopoverNavigation::Settings},
    };
    for (const auto &[action, tab] : routes) {
        SCOPED_TRACE(action);
        harness->click(button(PopoverNavigation::Services));
        QMetaObject::invokeMethod(root, "handleTipAction", Q_ARG(QVariant, QString::fromLatin1(action)));
        EXPECT_EQ(selectedTab(), tab);
    }
    for (const char *unknown : {"navigate:Digest", "navigate:services", "open:https://example.com", ""}) {
        SCOPED_TRACE(unknown);
        QMetaObject::invokeMethod(root, "handleTipAction", Q_ARG(QVariant, QString::fromLatin1(unknown)));
        EXPECT_EQ(selectedTab(), PopoverNavigation::Settings);
    }

    // Following a tip counts the tip, never a tab.
    usage.clear();
    crashReporter.lines.clear();
    // followTipAction records the feature_tip_action usage event as well as navigating, and logs
    // no tab switch.
    QMetaObject::invokeMethod(root, "followTipAction", Q_ARG(QVariant, QStringLiteral("navigate:digest")));
    EXPECT_EQ(selectedTab(), PopoverNavigation::Digest);
    EXPECT_EQ(usage, QStringList{QStringLiteral("feature_tip_action")});
    EXPECT_TRUE(crashReporter.lines.isEmpty());
}

namespace {

// Release notes with bold markup and an image that `server` serves, should anything fetch it.
QString markupFetchingAnImageFrom(HttpTestServer &server)
{
    HttpTestServer::Reply png;
    // Every path on the server answers with this eight-byte body as image/png, so any image
    // request is answered and counted.
    png.body = QByteArray("\x89PNG\r\n\x1a\n", 8);
    png.contentType = "image/png";
    server.setFallback(png);
    return QStringLiteral("<b>x</b><img src=\"%1\">").arg(server.url(QStringLiteral("/p.png")));
}

} // namespace

// Markup in release notes is shown as it is written: no bold, and above all no image fetched.
TEST_F(MainPopoverViewTest, ReleaseNotesAreShownLiterallyAndFetchNothing)
{
    HttpTestServer server;
    const QString notes = markupFetchingAnImageFrom(server);
    StatusManager &monitor = harness->monitor();
    monitor.setUpdateState(UpdateState::available(QStringLiteral("https://example.com/"), notes));
    ASSERT_TRUE(loadPopover());
    EXPECT_EQ(harness->text(QStringLiteral("updateBannerNotes")), notes);
    EXPECT_EQ(harness->property(QStringLiteral("updateBannerNotes"), "textFormat").toInt(), int(Qt::PlainText));
    harness->saveSnapshot(QStringLiteral("MainPopoverView-notes-markup-banner"));

    monitor.setUpdateState(UpdateState::required(QStringLiteral("https://example.com/"), notes));
    harness->settle(400ms);
    EXPECT_EQ(harness->text(QStringLiteral("overlayNotes")), notes);
    EXPECT_EQ(harness->property(QStringLiteral("overlayNotes"), "textFormat").toInt(), int(Qt::PlainText));
    harness->saveSnapshot(QStringLiteral("MainPopoverView-notes-markup-overlay"));
    // A further half second gives any image load time to reach the server before the count is
    // checked.
    harness->settle(500ms);
    EXPECT_EQ(server.requestCount(), 0u);
}

// The same text in a rich-text label does reach the server: the check above can see a fetch.
TEST_F(MainPopoverViewTest, RichTextWouldFetchTheImage)
{
    HttpTestServer server;
    const QString notes = markupFetchingAnImageFrom(server);
    // The same markup rendered as RichText must cause a request within three seconds. Without
    // this, the zero count in the test above would prove nothing.
    ASSERT_TRUE(harness->loadInline("import QtQuick\nText { width: 100; height: 40; property string notes; text: notes; textFormat: Text.RichText }",
                                    {{QStringLiteral("notes"), notes}}));
    EXPECT_TRUE(server.waitForRequests(1, "/p.png", 3s));
    harness->takeWarnings();
}

TEST_F(MainPopoverViewTest, TheFooterShowsVAloneWithoutAVersion)
{
    // An empty version still shows the v prefix, and the footer's logo has glowing set.
    ASSERT_TRUE(harness->loadInline("import QtQuick\nimport WexloBar.Shell\nSidebarFooter { version: \"\" }"));
    EXPECT_EQ(harness->text(QStringLiteral("appVersion")), QStringLiteral("v"));
    EXPECT_TRUE(harness->item(QStringLiteral("breathingLogo"))->property("glowing").toBool());
}

TEST_F(MainPopoverViewTest, TheLogoBreathesWhileOnScreen)
{
    ASSERT_TRUE(harness->loadInline("import QtQuick\nimport WexloBar.Shell\n"
                                    "Rectangle { width: 60; height: 60; color: \"#1e1e20\"\n"
                                    "  BreathingLogo { objectName: \"logo\"; anchors.centerIn: parent } }"));
    QQuickItem *logo = harness->item(QStringLiteral("logo"));
    EXPECT_EQ(logo->width(), 26);
    EXPECT_EQ(logo->height(), 26);
    // The resting image is grabbed before any glow. The pixel compared later, at 30, 15, lies two
    // pixels above the 26-pixel tile, which spans 17 to 43 inside the centred 60-pixel square.
    const QImage resting = harness->grab();
    // Swelling for 2.2 s, then fading.
    harness->settle(1200ms);
    const double rising = logo->property("glow").toDouble();
    EXPECT_GT(rising, 0.4);
    EXPECT_LT(rising, 0.8);
    const QImage glowing = harness->grab();
    harness->saveSnapshot(QStringLiteral("BreathingLogo-glowing"));
    // The glow reaches past the tile: just outside its edge turns purple.
    const QColor before = resting.pixelColor(30, 15);
    const QColor after = glowing.pixelColor(30, 15);
    EXPECT_GT(after.red() + after.blue(), before.red() + before.blue());
    // 1.6 s more brings the animation to 2.8 s, past the 2.2 s peak, so the glow must be falling
    // yet still between 0.6 and 0.95.
    harness->settle(1600ms);
    const double fading = logo->property("glow").toDouble();
    EXPECT_GT(fading, 0.6);
    EXPECT_LT(fading, 0.95);
}

TEST_F(MainPopoverViewTest, TheReviewCardLiesOverTheTabsAndTheUpdateOverlayOverIt)
{
    PopoverNavigation::setSlotUrlResolver([](PopoverNavigation::Slot) { return cardProbeUrl(); });
    // The review manager is created on the monitor before loading, and setting its showReviewSheet
    // property drives what the review slot shows.
    auto *reviews = new ReviewPromptManager(&harness->monitor());
    QQuickItem *root = harness->loadView(QStringLiteral("WexloBar.Shell"), QStringLiteral("MainPopoverView"),
                                         harness->withMonitor(), QSize(380, 500));
    ASSERT_TRUE(root);
    EXPECT_EQ(slotCard(QStringLiteral("reviewSlot")), nullptr);

    reviews->setProperty("showReviewSheet", true);
    harness->settle(50ms);
    QPointer<QQuickItem> card = slotCard(QStringLiteral("reviewSlot"));
    ASSERT_TRUE(card);
    EXPECT_EQ(card->property("monitor").value<QObject *>(), &harness->monitor());
    // The review card spans the full 380-pixel width, and the main column stays enabled beneath
    // it.
    EXPECT_EQ(card->width(), 380);
    EXPECT_TRUE(harness->item(QStringLiteral("mainColumn"))->isEnabled());

    // Its dismissal hides it at once.
    QMetaObject::invokeMethod(card, "dismissed");
    harness->settle(50ms);
    EXPECT_FALSE(reviews->property("showReviewSheet").toBool());
    EXPECT_EQ(slotCard(QStringLiteral("reviewSlot")), nullptr);
    // After dismissal the old card may linger as an object until it is deleted. It is enough that
    // it is deleted, hidden or detached.
    EXPECT_TRUE(!card || !card->isVisible() || !card->parentItem());

    // Both layers: the update overlay is on top and takes the clicks.
    reviews->setProperty("showReviewSheet", true);
    const QString url = QStringLiteral("https://downloads.example.com/");
    harness->monitor().setUpdateState(UpdateState::required(url, QString()));
    harness->settle(400ms);
    ASSERT_TRUE(slotCard(QStringLiteral("reviewSlot")));
    EXPECT_TRUE(isShown(QStringLiteral("updateOverlay")));
    // Under a required update the review slot is disabled, and the overlay's download button still
    // receives the click.
    EXPECT_FALSE(harness->item(QStringLiteral("reviewSlot"))->isEnabled());
    harness->saveSnapshot(QStringLiteral("MainPopoverView-review-under-overlay"));
    harness->click(QStringLiteral("downloadUpdateButton"));
    EXPECT_EQ(opener.opened, QList<QUrl>{QUrl(url)});
}

TEST_F(MainPopoverViewTest, TheTipSlotShowsThePermissionCardFirstThenTheFeatureTip)
{
    PopoverNavigation::setSlotUrlResolver([](PopoverNavigation::Slot) { return cardProbeUrl(); });
    FeatureTipManager *tips = tipManagerShowing(QStringLiteral("digest-tip"), QStringLiteral("navigate:digest"));
    StatusManager &monitor = harness->monitor();
    // Notifications on and permission denied make the permission card take the slot first, even
    // though a feature tip is waiting.
    monitor.setNotificationsEnabled(true);
    monitor.setNotificationPermissionDenied(true);
    QQuickItem *root = harness->loadView(QStringLiteral("WexloBar.Shell"), QStringLiteral("MainPopoverView"),
                                         harness->withMonitor(),
                                         QSize(380, 500));
    ASSERT_TRUE(root);
    QQuickItem *slot = harness->item(QStringLiteral("tipSlot"));
    EXPECT_EQ(slot->property("card").toInt(), PopoverNavigation::PermissionTip);
    ASSERT_TRUE(slotCard(QStringLiteral("tipSlot")));
    // The permission card counts nothing in usage.
    EXPECT_TRUE(usage.isEmpty());
    harness->saveSnapshot(QStringLiteral("MainPopoverView-tip-slot"));
    // Padded 12 at the sides and 8 at the top, above the Monitor tab's view.
    const QRectF card = frameOf(slotCard(QStringLiteral("tipSlot")));
    const QRectF content = frameOf(harness->item(QStringLiteral("tabContent")));
    EXPECT_DOUBLE_EQ(card.left() - content.left(), 12);
    EXPECT_DOUBLE_EQ(content.right() - card.right(), 12);
    EXPECT_DOUBLE_EQ(card.top() - content.top(), 8);

    // The permission card's dismissal takes the flag back; the feature tip follows once the
    // permission card has gone.
    QMetaObject::invokeMethod(slotCard(QStringLiteral("tipSlot")), "dismissed");
    harness->settle(50ms);
    EXPECT_FALSE(monitor.notificationPermissionDenied());
    EXPECT_EQ(slot->property("shownCard").toInt(), PopoverNavigation::PermissionTip); // on its way out
    EXPECT_TRUE(usage.isEmpty());
    // 300 ms lets the permission card's exit finish. Only then does the slot switch to the feature
    // tip and count it as shown.
    harness->settle(300ms);
    EXPECT_FALSE(monitor.notificationPermissionDenied());
    EXPECT_EQ(slot->property("card").toInt(), PopoverNavigation::FeatureTip);
    ASSERT_TRUE(slotCard(QStringLiteral("tipSlot")));
    EXPECT_EQ(slotCard(QStringLiteral("tipSlot"))->property("tip").value<FeatureTip>().id, QStringLiteral("digest-tip"));
    EXPECT_EQ(usage, QStringList{QStringLiteral("feature_tip_shown")});

    // Only above the Monitor tab; each showing counts.
    harness->click(button(PopoverNavigation::Services));
    // On another tab the slot is empty. Coming back to Monitor builds the card again and counts a
    // second showing.
    harness->settle(300ms);
    EXPECT_EQ(slotCard(QStringLiteral("tipSlot")), nullptr);
    harness->click(button(PopoverNavigation::Monitor));
    harness->settle(20ms);
    ASSERT_TRUE(slotCard(QStringLiteral("tipSlot")));
    EXPECT_EQ(usage.count(QStringLiteral("feature_tip_shown")), 2);

    // Following the tip: counted as a tip action, dismissed, and on to its tab.
    usage.clear();
    crashReporter.lines.clear();
    // actionTriggered counts the tip action, dismisses the tip and navigates, and logs no tab
    // switch.
    QMetaObject::invokeMethod(slotCard(QStringLiteral("tipSlot")), "actionTriggered", Q_ARG(QString, QStringLiteral("navigate:digest")));
    harness->settle(50ms);
    EXPECT_EQ(usage, QStringList{QStringLiteral("feature_tip_action")});
    EXPECT_EQ(dismissedTips(), QStringList{QStringLiteral("digest-tip")});
    EXPECT_FALSE(tips->currentTip());
    EXPECT_EQ(selectedTab(), PopoverNavigation::Digest);
    EXPECT_TRUE(crashReporter.lines.isEmpty());
}

TEST_F(MainPopoverViewTest, WithNotificationsOffTheFeatureTipShowsThoughPermissionIsDenied)
{
    // With notifications off, the denied permission is ignored, so the slot goes straight to the
    // feature tip. Closing it records the id, sends no usage event and keeps the Monitor tab.
    PopoverNavigation::setSlotUrlResolver([](PopoverNavigation::Slot) { return cardProbeUrl(); });
    FeatureTipManager *tips = tipManagerShowing(QStringLiteral("stack-tip"), QStringLiteral("something:else"));
    StatusManager &monitor = harness->monitor();
    monitor.setNotificationsEnabled(false);
    monitor.setNotificationPermissionDenied(true);
    ASSERT_TRUE(harness->loadView(QStringLiteral("WexloBar.Shell"), QStringLiteral("MainPopoverView"),
                                  harness->withMonitor(),
                                  QSize(380, 500)));
    EXPECT_EQ(harness->property(QStringLiteral("tipSlot"), "card").toInt(), PopoverNavigation::FeatureTip);

    // Closing it dismisses it without a usage event, and it is gone once it has faded out.
    usage.clear();
    QMetaObject::invokeMethod(slotCard(QStringLiteral("tipSlot")), "dismissed");
    harness->settle(300ms);
    EXPECT_EQ(dismissedTips(), QStringList{QStringLiteral("stack-tip")});
    EXPECT_FALSE(tips->currentTip());
    EXPECT_TRUE(usage.isEmpty());
    EXPECT_EQ(slotCard(QStringLiteral("tipSlot")), nullptr);
    EXPECT_EQ(selectedTab(), PopoverNavigation::Monitor);
}

namespace {

// A tip from remote configuration, loaded as a successful fetch loads it and chosen as an
// opening chooses it.
FeatureTipManager *remoteTipManager(StatusManager &monitor, const QByteArray &tipJson)
{
    QFile file(HostedServices::remoteConfigFilePath());
    // Returns null when the config file cannot be written, so callers assert on the result before
    // using it.
    if (!file.open(QIODevice::WriteOnly))
        return nullptr;
    // tipJson goes inside the array, so the caller passes a single tip object.
    file.write("{\"feature_tips\": [" + tipJson + "]}");
    file.close();
    auto *tips = new FeatureTipManager(&monitor);
    runTask(HostedServices::remoteConfig().fetchAndActivate());
    emit monitor.remoteConfigActivated();
    tips->evaluate();
    return tips;
}

} // namespace

// Markup in a remote tip is shown as written, an unknown symbol draws the fallback glyph, and
// following it dismisses it on the way to its tab.
TEST_F(MainPopoverViewTest, ARemoteTipShowsLiterallyAndItsActionLeadsToItsTab)
{
    HttpTestServer server;
    // Keeps only the image tag from the helper's markup. Its quotes are escaped before the tag is
    // embedded in the JSON body.
    const QString image = markupFetchingAnImageFrom(server).section(QStringLiteral("<img"), 1).prepend(QStringLiteral("<img"));
    // The test clock is installed before the dismissal, so the stored date can be compared exactly
    // with clock.now().
    TestClock &clock = useTestClock();
    QByteArray body = image.toUtf8();
    body.replace('"', "\\\"");
    FeatureTipManager *tips = remoteTipManager(
        harness->monitor(), R"({"id":"t1","title":"<b>Hi</b>","body":")" + body
                                + R"(","icon":"no.such.symbol","action":"history","showAfterDays":0,"enabled":true})");
    ASSERT_TRUE(tips && tips->currentTip());
    ASSERT_TRUE(loadPopover());
    EXPECT_EQ(harness->text(QStringLiteral("tipTitle")), QStringLiteral("<b>Hi</b>"));
    EXPECT_EQ(harness->text(QStringLiteral("tipBody")), image);
    for (const char *text : {"tipTitle", "tipBody", "tipActionButton"})
        EXPECT_EQ(harness->property(QString::fromLatin1(text), "textFormat").toInt(), int(Qt::PlainText)) << text;
    QQuickItem *symbol = harness->item(QStringLiteral("tipSymbol"));
    // An icon name the symbol map does not know draws the fallback glyph and reports known as
    // false.
    EXPECT_FALSE(symbol->property("known").toBool());
    EXPECT_EQ(symbol->property("text").toString(), SymbolMap::fallbackGlyph());
    // The bare history action gets the View History label.
    EXPECT_EQ(harness->text(QStringLiteral("tipActionButton")), QStringLiteral("View History →"));
    harness->saveSnapshot(QStringLiteral("MainPopoverView-remote-tip"));
    EXPECT_EQ(usage, QStringList{QStringLiteral("feature_tip_shown")});

    usage.clear();
    QSignalSpy announced(&harness->monitor(), &StatusManager::changed);
    harness->click(QStringLiteral("tipActionButton"));
    harness->settle(50ms);
    EXPECT_EQ(selectedTab(), PopoverNavigation::History);
    EXPECT_EQ(usage, QStringList{QStringLiteral("feature_tip_action")});
    EXPECT_EQ(dismissedTips(), QStringList{QStringLiteral("t1")});
    EXPECT_EQ(UserDefaults::standard().dateValue(FeatureTipManager::lastShownDateKey), clock.now());
    // Following the tip announces exactly one monitor change.
    EXPECT_EQ(announced.count(), 1);
    EXPECT_FALSE(tips->currentTip());
    harness->settle(300ms);
    // After the card has left, the server must still have seen no request for the image in the
    // body.
    EXPECT_EQ(server.requestCount(), 0u);
}

// A remote body far taller than the popover: the card stops at half the tab, its text is kept
// whole and scrolls inside it, and the close button and the list keep their place inside the
// popover.
TEST_F(MainPopoverViewTest, ATipCardTakesAtMostHalfTheTab)
{
    PopoverTabs::setViewUrlResolver([](AppTab) { return tabProbeUrl(); });
    const QByteArray body = QByteArray("A sentence of the tip that goes on and on. ").repeated(80);
    FeatureTipManager *tips = remoteTipManager(
        harness->monitor(), R"({"id":"long","title":"Long","body":")" + body
                                + R"(","icon":"sparkles","action":"none","showAfterDays":0,"enabled":true})");
    ASSERT_TRUE(tips && tips->currentTip());
    ASSERT_TRUE(loadPopover());
    harness->saveSnapshot(QStringLiteral("MainPopoverView-tip-long"));
    const QRectF content = frameOf(harness->item(QStringLiteral("tabContent")));
    const QRectF card = frameOf(harness->item(QStringLiteral("featureTipCard")));
    // The card may be at most half the content height, within half a pixel, and no more than 20
    // below half.
    EXPECT_LE(card.height(), content.height() / 2 + 0.5);
    EXPECT_GT(card.height(), content.height() / 2 - 20);
    EXPECT_FALSE(harness->property(QStringLiteral("tipBody"), "truncated").toBool());
    QQuickItem *scroll = harness->item(QStringLiteral("tipBodyScroll"));
    EXPECT_TRUE(scroll->property("interactive").toBool());
    EXPECT_TRUE(scroll->clip());
    const QRectF scrollFrame = frameOf(scroll);
    EXPECT_TRUE(card.contains(scrollFrame)) << scrollFrame.top() << " " << scrollFrame.bottom();
    // Scrolled to its end, the body's last line shows in the card.
    const double end = scroll->property("contentHeight").toDouble() - scroll->height();
    EXPECT_GT(end, 0);
    scroll->setProperty("contentY", end);
    harness->settle(20ms);
    const QRectF bodyFrame = frameOf(harness->item(QStringLiteral("tipBody")));
    // At the end, the body's bottom meets the scroll area's bottom within half a pixel, so its
    // last line can be reached.
    EXPECT_NEAR(bodyFrame.bottom(), scrollFrame.bottom(), 0.5);
    const QRectF close = frameOf(harness->item(QStringLiteral("tipCloseButton")));
    EXPECT_TRUE(content.contains(close)) << close.top() << " " << close.bottom();
    // The tab view keeps at least half the content height, less 10.
    EXPECT_GE(frameOf(tabViewItem()).height(), content.height() / 2 - 10);

    // The same tip replaced by a short one and back while the popover is hidden: at the next
    // opening the card has its full height again.
    FeatureTip shortTip = *tips->currentTip();
    shortTip.id = QStringLiteral("short");
    shortTip.body = QStringLiteral("Short.");
    const FeatureTip longTip = *tips->currentTip();
    // Swapping to the short tip and back around the hide means the card must size itself for the
    // long body again at the next showing.
    tips->setCurrentTip(shortTip);
    harness->settle(400ms);
    harness->window()->hide();
    harness->settle(20ms);
    tips->setCurrentTip(longTip);
    harness->settle(50ms);
    harness->window()->show();
    harness->settle(100ms);
    EXPECT_GT(frameOf(harness->item(QStringLiteral("featureTipCard"))).height(), content.height() / 2 - 20);

    // Its close button still works.
    harness->click(QStringLiteral("tipCloseButton"));
    harness->settle(300ms);
    EXPECT_EQ(dismissedTips(), QStringList{QStringLiteral("long")});
    EXPECT_EQ(slotCard(QStringLiteral("tipSlot")), nullptr);
}

// A new tip published while a card is on show replaces it: the old card fades out and the new
// one fades in while the popover shows, and it is simply there at the next opening when the
// tip came while it was hidden. Either way the card that is drawn shows the new title and holds
// its whole body, and closing it closes the tip the user sees.
TEST_F(MainPopoverViewTest, ANewTipReplacesTheCardOnShow)
{
    PopoverTabs::setViewUrlResolver([](AppTab) { return tabProbeUrl(); });
    const struct
    {
        const char *what;
        bool whileHidden;
    } cases[] = {
        {"published while the popover shows", false},
        {"published while the popover is hidden", true},
    };
    FeatureTipManager *tips = remoteTipManager(
        harness->monitor(), R"({"id":"first","title":"The first tip","body":"Short.","icon":"sparkles","action":"none","showAfterDays":0,"enabled":true})");
    ASSERT_TRUE(tips && tips->currentTip());
    const FeatureTip firstTip = *tips->currentTip();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Clears the previous round's dismissals, so the only id stored at the end is this
        // round's.
        UserDefaults::standard().remove(FeatureTipManager::dismissedIdsKey);
        tips->setCurrentTip(firstTip);
        ASSERT_TRUE(loadPopover());
        harness->settle(300ms);
        // Looks inside the card the slot holds now, so a departing card still in the tree is
        // ignored.
        const auto part = [&](const char *name) {
            QQuickItem *card = slotCard(QStringLiteral("tipSlot"));
            return card ? itemNamed(card, QString::fromLatin1(name)) : nullptr;
        };
        ASSERT_TRUE(part("tipTitle"));
        const QRectF firstTitle = frameOf(part("tipTitle"));
        // A picture of the first title, compared later to prove the drawn pixels changed and not
        // only the text property.
        const QImage firstTitleDrawn = harness->grab().copy(firstTitle.toAlignedRect());

        // The card's title and how opaque it is drawn.
        struct Sample
        {
            QString title;
            double opacity;
        };
        // Effective opacity multiplies the opacity of every ancestor, since a fade may run on the
        // card or its slot rather than on the title.
        const auto read = [&] {
            QQuickItem *title = part("tipTitle");
            if (!title)
                return Sample{QString(), 0};
            double opacity = 1;
            for (QQuickItem *item = title; item; item = item->parentItem())
                opacity *= item->opacity();
            return Sample{title->property("text").toString(), opacity};
        };
        const QString first = QStringLiteral("The first tip");
        const QString second = QStringLiteral("Another tip, published later");
        FeatureTip next = firstTip;
        next.id = QStringLiteral("second");
        next.title = second;
        // Eight sentences make the body wrap to more than three lines.
        next.body = QString(QStringLiteral("A sentence of the second tip that goes on. ")).repeated(8);

        if (c.whileHidden) {
            harness->window()->hide();
            harness->settle(20ms);
            tips->setCurrentTip(next);
            harness->settle(50ms);
            harness->window()->show();
            // Every sample over the first 100 ms must already show the new title at full opacity:
            // no transition plays at an opening.
            const std::vector<Sample> opening = samplesOver(*harness, 100ms, read);
            EXPECT_TRUE(std::all_of(opening.begin(), opening.end(),
                                    [&](const Sample &s) { return s.title == second && s.opacity == 1.0; }))
                << opening.front().title.toStdString() << " at opacity " << opening.front().opacity;
        } else {
            tips->setCurrentTip(next);
            const std::vector<Sample> swap = samplesOver(*harness, 700ms, read);
            // Both indices start at size(), meaning not found. Each then takes the first sample in
            // which that title is partly transparent.
            std::size_t firstFading = swap.size(), secondArriving = swap.size();
            for (std::size_t i = 0; i < swap.size(); ++i) {
                const bool moving = swap[i].opacity > 0 && swap[i].opacity < 1;
                if (moving && swap[i].title == first && firstFading == swap.size())
                    firstFading = i;
                if (moving && swap[i].title == second && secondArriving == swap.size())
                    secondArriving = i;
            }
            // The first title must begin fading out before the second is seen fading in, and the
            // second must be seen fading in at all.
            EXPECT_LT(firstFading, secondArriving);
            EXPECT_LT(secondArriving, swap.size());
            EXPECT_EQ(swap.back().title.toStdString(), second.toStdString());
            EXPECT_DOUBLE_EQ(swap.back().opacity, 1.0);
        }
        harness->settle(50ms);

        // What is drawn: the new title, inside its card, and a card tall enough for its body.
        QQuickItem *title = part("tipTitle");
        ASSERT_TRUE(title);
        EXPECT_EQ(title->property("text").toString().toStdString(), second.toStdString());
        const QImage image = harness->grab();
        EXPECT_NE(image.copy(firstTitle.toAlignedRect()), firstTitleDrawn);
        const QRectF card = frameOf(slotCard(QStringLiteral("tipSlot")));
        EXPECT_TRUE(frameOf(harness->item(QStringLiteral("tabContent"))).contains(card));
        EXPECT_TRUE(card.contains(frameOf(title)));
        QQuickItem *body = part("tipBody");
        EXPECT_GT(body->property("lineCount").toInt(), 3);
        const QRectF bodyFrame = frameOf(body);
        const QRectF scrollFrame = frameOf(part("tipBodyScroll"));
        EXPECT_TRUE(card.contains(bodyFrame)) << bodyFrame.bottom() << " below " << card.bottom();
        EXPECT_NEAR(scrollFrame.height(), bodyFrame.height(), 0.5);
        // The card's fill, as drawn by its top, lies behind the body's last line too.
        const QColor fill = image.pixelColor(int(card.left() + 3), int(card.top() + 12));
        const QColor byTheEnd = image.pixelColor(int(card.left() + 3), int(bodyFrame.bottom() - 2));
        EXPECT_EQ(byTheEnd, fill) << byTheEnd.name().toStdString() << " at " << bodyFrame.bottom() - 2 << ", not "
                                  << fill.name().toStdString();
        // The tab view starts below the card, not underneath it.
        EXPECT_GE(frameOf(tabViewItem()).top(), card.bottom());

        harness->click(part("tipCloseButton"));
        harness->settle(300ms);
        EXPECT_EQ(dismissedTips(), QStringList{QStringLiteral("second")});
        EXPECT_EQ(slotCard(QStringLiteral("tipSlot")), nullptr);
    }
}

// A tip card counts once each time it comes on screen: again at every opening, never for the
// same tip published again.
TEST_F(MainPopoverViewTest, TheTipIsCountedOncePerOpening)
{
    FeatureTipManager *tips = remoteTipManager(
        harness->monitor(), R"({"id":"t","title":"T","body":"B","icon":"sparkles","action":"none","showAfterDays":0,"enabled":true})");
    ASSERT_TRUE(loadPopover());
    QPointer<QQuickItem> card = slotCard(QStringLiteral("tipSlot"));
    ASSERT_TRUE(card);
    EXPECT_EQ(usage, QStringList{QStringLiteral("feature_tip_shown")});

    for (int opening = 2; opening <= 3; ++opening) {
        harness->window()->hide();
        harness->settle(20ms);
        harness->window()->show();
        tips->evaluate(); // the opening's own evaluation publishes the same tip
        harness->monitor().changed();
        harness->settle(50ms);
        EXPECT_EQ(usage.count(QStringLiteral("feature_tip_shown")), opening);
        EXPECT_EQ(slotCard(QStringLiteral("tipSlot")), card.data());
    }
    // Published again while on screen: no new card, no count.
    tips->evaluate();
    harness->settle(50ms);
    EXPECT_EQ(usage.count(QStringLiteral("feature_tip_shown")), 3);
}

// A tip that comes while the popover shows fades in moving down from the slot's top edge, the
// list following; closed, it fades out moving back up, and leaves the tree only then.
TEST_F(MainPopoverViewTest, ATipCardFadesAndMovesInFromTheTopAndOutAgain)
{
    PopoverTabs::setViewUrlResolver([](AppTab) { return tabProbeUrl(); });
    FeatureTipManager *tips = remoteTipManager(
        harness->monitor(), R"({"id":"t","title":"T","body":"B","icon":"sparkles","action":"none","showAfterDays":0,"enabled":true})");
    ASSERT_TRUE(tips && tips->currentTip());
    // Clears the tip before loading, so the card arrives while the popover is showing.
    tips->setCurrentTip(std::nullopt);
    ASSERT_TRUE(loadPopover());
    ASSERT_EQ(slotCard(QStringLiteral("tipSlot")), nullptr);
    QQuickItem *list = tabViewItem();
    const qreal contentTop = frameOf(harness->item(QStringLiteral("tabContent"))).top();
    const qreal listTop = frameOf(list).top();

    // Where the card stands below the slot's top, and how opaque it is drawn.
    struct Sample
    {
        bool inTree;
        double opacity, top, listTop;
    };
    QPointer<QQuickItem> card;
    // While the card is not the slot's current item it reads as out of the tree, with only the
    // list's top recorded.
    const auto read = [&] {
        if (!card || slotCard(QStringLiteral("tipSlot")) != card.data())
            return Sample{false, 0, 0, frameOf(list).top()};
        double opacity = 1;
        for (QQuickItem *item = card; item; item = item->parentItem())
            opacity *= item->opacity();
        return Sample{true, opacity, frameOf(card).top() - contentTop, frameOf(list).top()};
    };
    // Strict bounds, so resting values such as opacity 1 or top 8 never count as in motion.
    const auto between = [](double value, double low, double high) { return value > low && value < high; };

    tips->evaluate();
    harness->settle();
    card = slotCard(QStringLiteral("tipSlot"));
    ASSERT_TRUE(card);
    const std::vector<Sample> arriving = samplesOver(*harness, 350ms, read);
    const qreal height = card->height();
    ASSERT_GT(height, 20);
    bool sawItArriving = false;
    for (const Sample &sample : arriving) {
        EXPECT_TRUE(sample.inTree);
        // An arriving sample is partly transparent, its top lies between one card height above the
        // slot and the 8-pixel resting padding, and the list is pushed down only part of the way.
        if (between(sample.opacity, 0, 1) && between(sample.top, -height, 8) && between(sample.listTop, listTop, listTop + height + 8))
            sawItArriving = true;
    }
    EXPECT_TRUE(sawItArriving);
    EXPECT_DOUBLE_EQ(arriving.back().opacity, 1.0);
    // At rest the card sits 8 below the content top, and the list is pushed down by the card's
    // height plus 8.
    EXPECT_DOUBLE_EQ(arriving.back().top, 8.0);
    EXPECT_DOUBLE_EQ(arriving.back().listTop, listTop + height + 8);
    EXPECT_EQ(usage, QStringList{QStringLiteral("feature_tip_shown")});

    harness->click(QStringLiteral("tipCloseButton"));
    EXPECT_FALSE(tips->currentTip());
    const std::vector<Sample> leaving = samplesOver(*harness, 350ms, read);
    // The card must be seen partly faded and above its resting place before it leaves the tree.
    EXPECT_TRUE(goneOnlyAfterMoving(leaving, [](const Sample &s) { return s.inTree; },
                                    [&](const Sample &s) { return between(s.opacity, 0, 1) && between(s.top, -height, 8); }));
    EXPECT_EQ(slotCard(QStringLiteral("tipSlot")), nullptr);
    // Once the card has gone, the list returns to its original top.
    EXPECT_DOUBLE_EQ(frameOf(list).top(), listTop);
}

// A kilobyte of remote title, in words or in one piece, is three lines ending in an ellipsis
// inside its card; a short title takes only the lines it needs.
TEST_F(MainPopoverViewTest, AKilobyteTipTitleStaysInsideItsCard)
{
    PopoverTabs::setViewUrlResolver([](AppTab) { return tabProbeUrl(); });
    // Each copy of the phrase is 32 characters, so 32 copies make exactly 1024, which the
    // assertion below confirms.
    const QByteArray title = QByteArray("Automate your incident response ").repeated(32);
    FeatureTipManager *tips = remoteTipManager(
        harness->monitor(), R"({"id":"long","title":")" + title
                                + R"(","icon":"sparkles","body":"B","action":"webhooks","showAfterDays":0,"enabled":true})");
    ASSERT_TRUE(tips && tips->currentTip());
    ASSERT_EQ(tips->currentTip()->title.size(), 1024);
    ASSERT_TRUE(loadPopover());
    harness->saveSnapshot(QStringLiteral("MainPopoverView-tip-long-title"));

    // The card in the slot now (one that left may linger as an object until it is deleted).
    const auto part = [&](const char *name) {
        QQuickItem *card = slotCard(QStringLiteral("tipSlot"));
        return card ? itemNamed(card, QString::fromLatin1(name)) : nullptr;
    };
    // The next tip, as the user meets it after closing the one on show.
    const auto showNext = [&](const FeatureTip &tip) {
        // Clearing first and waiting lets the old card leave before the new tip arrives, as after
        // a close.
        tips->setCurrentTip(std::nullopt);
        harness->settle(400ms);
        tips->setCurrentTip(tip);
        harness->settle(400ms);
        return part("tipTitle") && part("tipTitle")->property("text").toString() == tip.title;
    };
    const auto expectInsideItsCard = [&](int lines, bool cut) {
        const QRectF cardFrame = frameOf(slotCard(QStringLiteral("tipSlot")));
        QQuickItem *heading = part("tipTitle");
        const QRectF headingFrame = frameOf(heading);
        EXPECT_EQ(heading->property("lineCount").toInt(), lines);
        EXPECT_EQ(heading->property("truncated").toBool(), cut);
        EXPECT_TRUE(cardFrame.contains(headingFrame)) << headingFrame.top() << " " << headingFrame.bottom();
        EXPECT_LE(heading->property("contentWidth").toDouble(), heading->width() + 0.5);
        EXPECT_LE(heading->property("contentHeight").toDouble(), heading->height() + 0.5);
        EXPECT_TRUE(cardFrame.contains(frameOf(part("tipCloseButton"))));
        EXPECT_TRUE(cardFrame.contains(frameOf(part("tipActionButton"))));
        return cardFrame.height();
    };
    // longHeight is the card height with a three-line truncated title. The unbroken title must
    // give the same height, and the short one a smaller card.
    const qreal longHeight = expectInsideItsCard(3, true);

    FeatureTip unbroken = *tips->currentTip();
    unbroken.id = QStringLiteral("unbroken");
    // 1024 W's with no space force breaks inside the word, yet the title must still stop at three
    // lines.
    unbroken.title = QString(1024, QLatin1Char('W'));
    ASSERT_TRUE(showNext(unbroken));
    EXPECT_DOUBLE_EQ(expectInsideItsCard(3, true), longHeight);

    FeatureTip shortTip = unbroken;
    shortTip.id = QStringLiteral("short");
    shortTip.title = QStringLiteral("Automate your incident response");
    ASSERT_TRUE(showNext(shortTip));
    EXPECT_LT(expectInsideItsCard(2, false), longHeight);
}

} // namespace

// A feed its server sends as deflate without the zlib wrapper, as some servers do, is read:
// no "Connection issue" over the popover.
TEST_F(MainPopoverViewTest, AFeedSentAsRawDeflateIsReadWithoutAConnectionIssue)
{
    HttpTestServer server;
    const QByteArray document = ProxyResponseDecoder::encode(
        {Clock::current().now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")), {makeService(QStringLiteral("A"), QStringLiteral("major_outage"))}});
    // For a zlib stream of n bytes, mid(2, n - 6) keeps bytes 2 through n - 5, which is the bare
    // deflate data.
    const QByteArray zlibbed = HttpTestServer::compress("deflate", document);
    // Its two-byte head and four-byte check value taken off.
    server.setReply("/v1/status", {.status = 200, .body = zlibbed.mid(2, zlibbed.size() - 6), .headers = {{"Content-Encoding", "deflate"}}});
    // The variable points the refresh at the test server and is unset straight after the refresh.
    qputenv("WEXLOBAR_PROXY_BASE", server.baseUrl().toUtf8());
    StatusManager &monitor = harness->monitor();
    runTask(monitor.refresh());
    qunsetenv("WEXLOBAR_PROXY_BASE");
    // Exactly one request must reach the feed path.
    ASSERT_EQ(server.requestCount("/v1/status"), 1u);
    ASSERT_TRUE(loadPopover());
    harness->settle(50ms);
    EXPECT_EQ(monitor.proxyStatus(), ProxyStatus::connected);
    EXPECT_FALSE(isShown(QStringLiteral("proxyBanner"))) << harness->text(QStringLiteral("proxyBannerTitle")).toStdString();
    // As laid out: nothing above the tabs, where a banner would push the sidebar down.
    EXPECT_DOUBLE_EQ(frameOf(harness->item(QStringLiteral("sidebar"))).top(), 0);
    ASSERT_EQ(monitor.services().size(), 1);
    EXPECT_EQ(monitor.services().front().status, QStringLiteral("major_outage"));
}
