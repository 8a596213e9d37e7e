import QtQuick
import WexloBar.Ui
import WexloBar.Insights

// One row of an AI view's page (InsightPageModel): a card's head with its symbol and title, a
// block of its text, or a top incident. The rows of a card draw it together: its head rounds
// the top corners and its last row the bottom ones, each row's slice of the outline reaching
// past the sides that go on into its neighbours. A text on no card is its blocks alone.
Item {
    id: row

    required property int index
    required property string kind
    required property string key
    required property string icon
    required property string title
    required property string tone
    required property string content
    required property bool card
    required property bool cardTop
    required property bool cardBottom
    required property bool gapAbove
    required property string html
    required property var lines
    required property int placeInPart
    required property string service
    required property string day
    required property string minutes
    required property string tint

    // The InsightPage that lists this row, with its fade-in and its room left and right of the
    // cards. Not typed: that file names this one, and QML refuses a cycle of types.
    readonly property var page: ListView.view
    readonly property real sidePadding: row.page ? row.page.sidePadding : 0

    readonly property color color: row.tone.length > 0 ? Theme[row.tone] : Theme.primary
    // Cards 10 apart (and from the page's header) with 10 of padding, a head 6 above what it
    // heads, text blocks 5 apart (a piece going on from the block before, none) and top
    // incidents 4.
    readonly property real gap: row.kind === "head" ? (row.index > 0 || (row.page && row.page.headerItem) ? 10 : 0)
        : row.kind === "text" ? (row.placeInPart === 0 ? (row.card ? 6 : 0) : row.gapAbove ? 5 : 0)
        : (row.placeInPart === 0 ? 6 : 4)
    readonly property real padding: row.card ? 10 : 0
    readonly property real contentTop: row.gap + (row.cardTop ? row.padding : 0)

    objectName: row.kind === "head" ? row.key : row.kind === "incident" ? "topIncident:" + row.placeInPart : ""
    width: ListView.view ? ListView.view.width : 0
    height: row.contentTop + content.height + (row.cardBottom ? row.padding : 0)

    // This row's slice of its card.
    Item {
        visible: row.card
        x: row.sidePadding
        y: row.kind === "head" ? row.gap : 0
        width: row.width - 2 * row.sidePadding
        height: row.height - y
        clip: true

        Rectangle {
            objectName: "cardFill"
            readonly property real reach: 20
            y: row.cardTop ? 0 : -reach
            width: parent.width
            height: parent.height + (row.cardTop ? 0 : reach) + (row.cardBottom ? 0 : reach)
            radius: 8
            color: Theme.withOpacity(row.color, 0.07)
            border.width: 0.5
            border.color: Theme.withOpacity(row.color, 0.18)
        }
    }

    // What the row shows, by its kind: the items of the other kinds stay empty and hidden.
    Item {
        id: content
        x: row.sidePadding + row.padding
        y: row.contentTop
        width: Math.max(0, row.width - 2 * (row.sidePadding + row.padding))
        height: row.kind === "head" ? head.implicitHeight : row.kind === "text" ? textBlock.implicitHeight : incident.implicitHeight

        Row {
            id: head
            visible: row.kind === "head"
            spacing: 5
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: head.visible ? row.icon : ""
                size: 10
                color: row.color
            }
            Text {
                objectName: "sectionTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: head.visible ? row.title.toUpperCase() : ""
                textFormat: Text.PlainText
                font: Theme.font(9, Theme.semibold, 0.5)
                color: row.color
            }
        }

        MarkdownBlock {
            id: textBlock
            visible: row.kind === "text"
            width: parent.width
            html: row.html
            lines: row.lines
            opacity: row.page ? row.page.risen : 1
            transform: Translate { y: 3 * (1 - textBlock.opacity) }
        }

        TopIncidentRow {
            id: incident
            visible: row.kind === "incident"
            width: parent.width
            service: row.service
            day: row.day
            minutes: row.minutes
            tint: row.tint
        }
    }
}
