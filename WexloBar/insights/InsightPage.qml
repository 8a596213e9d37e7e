import QtQuick
import QtQuick.Controls
import WexloBar.Ui
import WexloBar.Insights

// An AI view's page: the rows of its model (an InsightPageModel) in a list that lays out only
// what is near its view, and scrolls, showing its scroll indicator while it can. Its texts fade in once, as the page
// appears, rising 3 points over 0.3 s; rows made later, as the list scrolls, show at once.
ListView {
    id: page

    // The room left and right of the cards, or of a text on none.
    property real sidePadding: 0
    // The room inside a card around what it holds.
    readonly property real cardPadding: 10

    property bool appeared: false
    // 0 before the page has appeared, 1 after.
    property real risen: appeared ? 1 : 0

    clip: true
    boundsBehavior: Flickable.StopAtBounds
    currentIndex: -1
    highlightFollowsCurrentItem: false

    ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

    delegate: InsightPageRow {}

    Binding { target: page.model; property: "bulletColor"; value: Theme.secondary }
    Binding { target: page.model; property: "linkColor"; value: Theme.link }
    // The font and the widths the rows' texts are drawn at: the model cuts a long line where
    // it wraps there, and the rows draw in the font it was cut for.
    Binding { target: page.model; property: "font"; value: Theme.font(11) }
    Binding { target: page.model; property: "textWidth"; value: Math.max(0, page.width - 2 * page.sidePadding) }
    Binding { target: page.model; property: "cardTextWidth"; value: Math.max(0, page.width - 2 * (page.sidePadding + page.cardPadding)) }

    Behavior on risen {
        enabled: page.WindowActivity.active
        NumberAnimation { duration: 300; easing.type: Easing.OutQuad }
    }

    Component.onCompleted: appeared = true
}
