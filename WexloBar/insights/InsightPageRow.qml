import QtQuick
import WexloBar.Insights

// One row of an AI view's page (InsightPageModel), drawn by the component its part names: its
// slice of a PulseSection, a DigestSection or the TopIncidentsCard (the card's head, a block of
// its text or a top incident), or a block of a text alone, on no card.
Item {
    id: row

    required property int index
    required property string kind
    required property string key
    required property string piece
    required property string icon
    required property string title
    required property string tone
    required property string content
    required property bool cardTop
    required property bool cardBottom
    required property bool gapAbove
    required property string html
    required property var lines
    required property font textFont
    required property int placeInPart
    required property string service
    required property string day
    required property string minutes
    required property string tint

    // The InsightPage that lists this row, with its fade-in and its room left and right of the
    // cards. Not typed: that file names this one, and QML refuses a cycle of types.
    readonly property var page: ListView.view
    readonly property real sidePadding: row.page ? row.page.sidePadding : 0
    readonly property real cardPadding: row.page ? row.page.cardPadding : 0
    readonly property real risen: row.page ? row.page.risen : 1
    // Cards 10 apart, and from the page's header.
    readonly property real cardSpace: row.index > 0 || (row.page && row.page.headerItem) ? 10 : 0

    // The card's slice this row draws, made for it by the card's component.
    property Item slice: null

    width: ListView.view ? ListView.view.width : 0
    height: row.slice ? row.slice.implicitHeight : alone.y + alone.implicitHeight

    // Made once the row is: a row's part, and so its component, stay while the row lasts.
    Component.onCompleted: {
        const made = row.piece === "PulseSection" ? pulseSection
            : row.piece === "DigestSection" ? digestSection
            : row.piece === "TopIncidentsCard" ? topIncidentsCard
            : null
        if (made)
            row.slice = made.createObject(row, { pageRow: row })
    }
    Component {
        id: pulseSection
        PulseSection {}
    }
    Component {
        id: digestSection
        DigestSection {}
    }
    Component {
        id: topIncidentsCard
        TopIncidentsCard {}
    }

    // A text on no card: its blocks 5 apart (a piece going on from the block before, none).
    MarkdownBlock {
        id: alone
        visible: row.piece.length === 0
        x: row.sidePadding
        y: row.placeInPart > 0 && row.gapAbove ? 5 : 0
        width: Math.max(0, row.width - 2 * row.sidePadding)
        html: alone.visible ? row.html : ""
        lines: row.lines
        font: row.textFont
        risen: row.risen
    }
}
