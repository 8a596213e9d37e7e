import QtQuick
import WexloBar.Ui
import WexloBar.Services

// The card around one service row in the Monitor list; the whole card takes clicks.
Rectangle {
    id: card

    required property ServiceRowState row

    implicitHeight: content.implicitHeight + 8
    radius: 10
    color: Theme.withOpacity(Theme.white, 0.05)
    border.width: 0.5
    border.color: Theme.separator

    ServiceRowView {
        id: content
        objectName: "serviceRow"
        row: card.row
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.leftMargin: 8
        anchors.rightMargin: 8
        y: 4
    }
}
