import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Shell

// The popover's root view: the proxy and update banners at the top, the sidebar with its six
// tabs beside the selected tab's view, and over it all the review card and, on top, the
// required-update overlay. It is the one place that switches tabs.
//
// Tab views come from PopoverTabs (C++): each is built afresh with `monitor` whenever its tab
// is selected and destroyed when another is; a tab whose view is not compiled in stays empty.
// The cards in the slots (ReviewSheet, NotificationPermissionTip, FeatureTipCard) plug in the
// same way: a card closes itself with a `dismissed()` signal, a feature tip's card reports
// its action with `actionTriggered(string action)`.
Rectangle {
    id: root

    required property StatusManager monitor
    // The tab whose view is shown; kept between openings of the popover.
    property int selectedTab: PopoverNavigation.Monitor
    // The monitor's review-prompt and feature-tip managers (null while it has none).
    readonly property ReviewPromptManager reviewManager: frameModel.reviewManager
    readonly property FeatureTipManager tipManager: frameModel.tipManager

    readonly property alias model: frameModel
    readonly property bool updateRequired: frameModel.updateKind === MainPopoverModel.UpdateRequired

    width: 380
    height: 500
    implicitWidth: 380
    implicitHeight: 500
    color: Theme.windowBackground

    MainPopoverModel {
        id: frameModel
        monitor: root.monitor
    }

    // A sidebar press: recorded every time, also for the tab already shown.
    function selectTab(tab) {
        PopoverNavigation.recordTabSelection(tab)
        root.selectedTab = tab
    }

    // Where a feature tip's action leads; an action the routes do not know leaves the tab.
    function handleTipAction(action) {
        const tab = PopoverNavigation.tabForTipAction(action)
        if (tab >= 0)
            root.selectedTab = tab
    }

    // The action button of the feature tip's card.
    function followTipAction(action) {
        PopoverNavigation.countUsage("feature_tip_action")
        dismissCurrentTip()
        handleTipAction(action)
    }

    function dismissCurrentTip() {
        if (root.tipManager)
            root.tipManager.dismissCurrentTip()
        root.monitor.changed()
    }

    function dismissUpdate() {
        frameModel.dismissUpdate()
    }

    function showSelectedTab() {
        // The previous tab's view goes first, with all its state.
        tabView.source = ""
        const url = PopoverNavigation.viewSource(root.selectedTab)
        if (String(url).length > 0)
            tabView.setSource(url, { monitor: root.monitor })
    }

    onSelectedTabChanged: showSelectedTab()
    Component.onCompleted: showSelectedTab()

    // Open-tab requests from outside the popover: switch, then take the request back. Only an
    // assignment is acted upon, so a flag already raised at start waits for the next one.
    Connections {
        target: root.monitor
        function onRequestOpenMyStackChanged() {
            if (root.monitor.requestOpenMyStack) {
                root.selectedTab = PopoverNavigation.MyStack
                root.monitor.requestOpenMyStack = false
            }
        }
        function onRequestOpenHistoryChanged() {
            if (root.monitor.requestOpenHistory) {
                root.selectedTab = PopoverNavigation.History
                root.monitor.requestOpenHistory = false
            }
        }
        function onRequestOpenDigestChanged() {
            if (root.monitor.requestOpenDigest) {
                root.selectedTab = PopoverNavigation.Digest
                root.monitor.requestOpenDigest = false
            }
        }
    }

    // The ultra-thin material over the window's backdrop.
    Rectangle {
        anchors.fill: parent
        color: Theme.ultraThinMaterial
    }

    ColumnLayout {
        id: mainColumn
        objectName: "mainColumn"
        anchors.fill: parent
        spacing: 0
        // The required-update overlay lies over all of it; nothing under it responds.
        enabled: !root.updateRequired

        ProxyUnreachableBanner {
            objectName: "proxyBanner"
            Layout.fillWidth: true
            visible: frameModel.showsProxyBanner
            stale: frameModel.proxyIsStale
            lastDataTime: frameModel.lastDataTime
        }

        UpdateBanner {
            objectName: "updateBanner"
            Layout.fillWidth: true
            visible: frameModel.updateKind === MainPopoverModel.UpdateAvailable
            downloadURL: frameModel.updateDownloadURL
            notes: frameModel.updateNotes
            onDismissRequested: root.dismissUpdate()
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            PopoverSidebar {
                objectName: "sidebar"
                Layout.preferredWidth: 70
                Layout.fillHeight: true
                selectedTab: root.selectedTab
                onTabPressed: (tab) => root.selectTab(tab)
            }

            // The tip slot above the tab's view.
            Item {
                id: tabContent
                objectName: "tabContent"
                Layout.fillWidth: true
                Layout.fillHeight: true

                // Above the Monitor tab's list: the notification-permission card, else the
                // current feature tip, else nothing. A card comes and goes fading and moving
                // in from the slot's top edge over 0.2 s, easing out, while the list below
                // follows; a card changed while the popover is hidden is simply there (or
                // gone) at the next opening.
                EdgeReveal {
                    id: tipFrame
                    objectName: "tipSlotFrame"

                    edge: Qt.TopEdge
                    duration: 200
                    anchors.top: parent.top
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.leftMargin: 12
                    anchors.rightMargin: 12
                    anchors.topMargin: tipCard.item ? 8 * tipFrame.presence : 0

                    // The leaving card is gone: on to the next one, if any.
                    onArrived: {
                        if (!tipFrame.shown && tipCard.leaving)
                            tipCard.settle()
                    }

                    Loader {
                        id: tipCard
                        objectName: "tipSlot"
                        readonly property bool permissionDenied: root.monitor !== null
                            && root.monitor.notificationPermissionDenied && root.monitor.notificationsEnabled
                        readonly property var currentTip: root.tipManager ? root.tipManager.currentTip : undefined
                        readonly property int card: root.selectedTab !== PopoverNavigation.Monitor ? -1
                            : permissionDenied ? PopoverNavigation.PermissionTip
                            : currentTip ? PopoverNavigation.FeatureTip
                            : -1
                        readonly property url cardSource: card >= 0 ? PopoverNavigation.slotSource(card) : ""

                        width: parent.width
                        // At most half the tab: a long body scrolls inside the card rather than
                        // push the list and the card's close button out of the popover.
                        height: shownItem ? Math.min(shownItem.implicitHeight, tabContent.height / 2) : 0

                        // The card on show, and what it shows of its tip: a copy, as the
                        // manager's tip is read live and would always match itself.
                        readonly property Item shownItem: tipCard.item as Item
                        property int shownCard: -1
                        property var shownTip
                        // The popover's window is shown.
                        readonly property bool onScreen: tipCard.WindowActivity.active
                        // An opening happened since the last settling: a tip card found in place
                        // has come on screen again.
                        property bool openedSinceSettled: false
                        // The card on show is on its way out; the next one is made once it is gone.
                        property bool leaving: false

                        function copyOf(tip) {
                            return { id: tip.id, title: tip.title, body: tip.body, icon: tip.icon, action: tip.action }
                        }
                        function sameTip(tip, shown) {
                            return shown !== undefined && tip.id === shown.id && tip.title === shown.title
                                && tip.body === shown.body && tip.icon === shown.icon && tip.action === shown.action
                        }
                        // True when it made a new card. The same tip published again keeps its
                        // card, and brings it back if it was leaving.
                        function rebuild(animated) {
                            if (card === shownCard && (card !== PopoverNavigation.FeatureTip || sameTip(currentTip, shownTip))) {
                                if (leaving) {
                                    leaving = false
                                    tipFrame.shown = true
                                }
                                return false
                            }
                            if (animated && onScreen && item !== null && tipFrame.presence > 0) {
                                leaving = true
                                tipFrame.shown = false
                                return false
                            }
                            leaving = false
                            source = ""
                            // Made only while the popover shows: a card made in a hidden window
                            // can keep the height its text had before it was placed (its inner
                            // layout is left out of date). The next opening makes it.
                            const made = onScreen && String(cardSource).length > 0
                            shownCard = made ? card : -1
                            shownTip = made && card === PopoverNavigation.FeatureTip ? copyOf(currentTip) : undefined
                            // Made before it is revealed: the card lays itself out as it comes
                            // into view.
                            if (made && card === PopoverNavigation.FeatureTip)
                                setSource(cardSource, { tip: currentTip })
                            else if (made)
                                setSource(cardSource, {})
                            tipFrame.shown = made
                            if (!animated)
                                tipFrame.jump()
                            return made
                        }
                        // A tip card counts each time it comes on screen: made while the popover
                        // shows, or found in place at an opening; once, however often the tip is
                        // published meanwhile.
                        function settle() {
                            const made = rebuild(true)
                            if ((made || openedSinceSettled) && !leaving && onScreen && item !== null && card === PopoverNavigation.FeatureTip)
                                PopoverNavigation.countUsage("feature_tip_shown")
                            openedSinceSettled = false
                        }
                        // Once the bindings have settled (an opening evaluates the tip right after
                        // showing the window): a new tip is a new card.
                        onCardChanged: settleSoon.restart()
                        onCurrentTipChanged: settleSoon.restart()
                        onOnScreenChanged: {
                            if (onScreen) {
                                // In place before the first frame of the opening.
                                rebuild(false)
                                openedSinceSettled = true
                                settleSoon.restart()
                            }
                        }
                        Timer {
                            id: settleSoon
                            interval: 0
                            onTriggered: tipCard.settle()
                        }
                        // The card found when the frame is built stands in place at once.
                        Component.onCompleted: {
                            rebuild(false)
                            openedSinceSettled = true
                            settleSoon.restart()
                        }

                        Connections {
                            target: tipCard.item
                            ignoreUnknownSignals: true
                            function onDismissed() {
                                if (tipCard.card === PopoverNavigation.PermissionTip)
                                    root.monitor.notificationPermissionDenied = false
                                else
                                    root.dismissCurrentTip()
                            }
                            function onActionTriggered(action) {
                                root.followTipAction(action)
                            }
                        }
                    }
                }

                Loader {
                    id: tabView
                    objectName: "tabView"
                    anchors.top: tipFrame.bottom
                    anchors.left: parent.left
                    anchors.right: parent.right
                    anchors.bottom: parent.bottom
                }
            }
        }
    }

    // The review card, while the review manager asks for it; the main column stays enabled
    // under its own backdrop. Closed while on screen, the card stays until it has slid away.
    Loader {
        id: reviewCard
        objectName: "reviewSlot"
        readonly property bool shown: root.reviewManager ? root.reviewManager.showReviewSheet === true : false
        readonly property url cardSource: shown ? PopoverNavigation.slotSource(PopoverNavigation.ReviewCard) : ""
        readonly property bool onScreen: reviewCard.WindowActivity.active
        // The card on show is on its way out.
        property bool leaving: false

        anchors.fill: parent
        enabled: !root.updateRequired
        function rebuild() {
            const sheet = reviewCard.item as ReviewSheet
            if (String(cardSource).length === 0 && sheet !== null && onScreen && !leaving) {
                leaving = true
                sheet.leave()
                return
            }
            leaving = false
            source = ""
            if (String(cardSource).length > 0)
                setSource(cardSource, { monitor: root.monitor })
        }
        onCardSourceChanged: rebuild()
        // Hidden half-way out: gone at the next opening.
        onOnScreenChanged: {
            if (!onScreen && leaving)
                rebuild()
        }
        Component.onCompleted: rebuild()

        Connections {
            target: reviewCard.item
            ignoreUnknownSignals: true
            function onGone() {
                if (reviewCard.leaving)
                    reviewCard.rebuild()
            }
            function onDismissed() {
                if (root.reviewManager)
                    root.reviewManager.showReviewSheet = false
                root.monitor.changed()
            }
        }
    }

    // The required-update overlay, on top of everything, the tabs' sheets and confirmations
    // too. Those are popups, drawn in the window's overlay layer above every item of the frame,
    // so the overlay is a popup as well, stacked above them by its z and modal: no press, key or
    // wheel reaches what lies under it, and whatever was open is found as it was once a later
    // check lifts the overlay. It fades in and out.
    Popup {
        objectName: "updateOverlayPopup"
        // Over the frame's own area (the popup is drawn in the overlay layer all the same).
        parent: root
        x: 0
        y: 0
        width: root.width
        height: root.height
        // Above every other popup of the window, whenever it was opened.
        z: 1000
        padding: 0
        modal: true
        // The overlay's own dimming does it.
        dim: false
        // Keys go to the overlay, not to a field of a sheet under it.
        focus: true
        closePolicy: Popup.NoAutoClose
        background: null
        visible: updateOverlay.opacity > 0

        // A child, not the content item: the content item is built late and its ids would not be.
        Item {
            id: updateOverlay
            objectName: "updateOverlayLayer"
            anchors.fill: parent
            opacity: root.updateRequired ? 1 : 0
            visible: opacity > 0
            Behavior on opacity { NumberAnimation { duration: 250; easing.type: Easing.InOutQuad } }

            // The last required update's address and notes, kept while the overlay fades out.
            property string downloadURL
            property string notes
            Connections {
                target: frameModel
                function onUpdateStateChanged() { updateOverlay.takeRequiredUpdate() }
            }
            function takeRequiredUpdate() {
                if (frameModel.updateKind !== MainPopoverModel.UpdateRequired)
                    return
                downloadURL = frameModel.updateDownloadURL
                notes = frameModel.updateNotes
            }
            Component.onCompleted: takeRequiredUpdate()

            UpdateOverlayView {
                objectName: "updateOverlay"
                anchors.fill: parent
                downloadURL: updateOverlay.downloadURL
                notes: updateOverlay.notes
            }
        }
    }

    // The hairline border: white fading to nothing from the top-leading corner.
    GradientOutline {
        anchors.fill: parent
        lineWidth: 0.5
        diagonal: true
        colors: [Theme.withOpacity(Theme.white, 0.14), Theme.withOpacity(Theme.white, 0.04), "transparent"]
    }
}
