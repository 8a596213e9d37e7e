import QtQuick
import WexloBar.Ui

// One row's slice of a titled, tinted card on an AI page: in the card's first row its head,
// the symbol and the title; in each later row a piece of its body, which the card's component
// puts inside. The slices draw the card together: the head rounds the top corners and the last
// row the bottom ones, each slice of the outline reaching past the sides that go on into its
// neighbours.
Item {
    id: slice

    // The page's row this slice draws (InsightPageRow), with what the model says of it. Not
    // typed: that file names the components built on this one, and QML refuses a cycle of types.
    required property var pageRow

    property string icon: slice.pageRow.icon
    property string title: slice.pageRow.title
    property color color: slice.pageRow.tone.length > 0 ? Theme[slice.pageRow.tone] : Theme.primary
    // The card's first row (its head) and its last.
    readonly property bool cardTop: slice.pageRow.cardTop
    readonly property bool cardBottom: slice.pageRow.cardBottom
    // Room above a piece of the body, inside the card, and the piece's height.
    property real bodySpace: 0
    property real bodyHeight: 0
    // The pieces of the body.
    default property alias body: body.data

    readonly property real space: slice.cardTop ? slice.pageRow.cardSpace : slice.bodySpace
    readonly property real contentTop: slice.space + (slice.cardTop ? slice.pageRow.cardPadding : 0)
    readonly property real contentWidth: Math.max(0, slice.width - 2 * (slice.pageRow.sidePadding + slice.pageRow.cardPadding))

    objectName: slice.cardTop ? slice.pageRow.key : ""
    width: slice.pageRow.width
    implicitHeight: slice.contentTop + (slice.cardTop ? head.implicitHeight : slice.bodyHeight)
        + (slice.cardBottom ? slice.pageRow.cardPadding : 0)

    // This row's slice of the card.
    Item {
        x: slice.pageRow.sidePadding
        y: slice.cardTop ? slice.space : 0
        width: slice.width - 2 * slice.pageRow.sidePadding
        height: slice.height - y
        clip: true

        Rectangle {
            objectName: "cardFill"
            readonly property real reach: 20
            y: slice.cardTop ? 0 : -reach
            width: parent.width
            height: parent.height + (slice.cardTop ? 0 : reach) + (slice.cardBottom ? 0 : reach)
            radius: 8
            color: Theme.withOpacity(slice.color, 0.07)
            border.width: 0.5
            border.color: Theme.withOpacity(slice.color, 0.18)
        }
    }

    Row {
        id: head
        visible: slice.cardTop
        x: slice.pageRow.sidePadding + slice.pageRow.cardPadding
        y: slice.contentTop
        spacing: 5
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: head.visible ? slice.icon : ""
            size: 10
            color: slice.color
        }
        Text {
            objectName: "sectionTitle"
            anchors.verticalCenter: parent.verticalCenter
            text: head.visible ? slice.title.toUpperCase() : ""
            textFormat: Text.PlainText
            font: Theme.font(9, Theme.semibold, 0.5)
            color: slice.color
        }
    }

    Item {
        id: body
        visible: !slice.cardTop
        x: slice.pageRow.sidePadding + slice.pageRow.cardPadding
        y: slice.contentTop
        width: slice.contentWidth
        height: slice.bodyHeight
    }
}
