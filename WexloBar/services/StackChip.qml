import QtQuick
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// One name of My Stack: its logo and the name as written, in purple on a purple-tinted
// capsule with a faint purple outline. Not interactive.
Item {
    id: chip

    property string name
    // A name too long for the row is cut short rather than run past the card.
    property real maximumWidth: Infinity

    implicitWidth: Math.min(content.implicitWidth + 12, maximumWidth)
    implicitHeight: content.implicitHeight + 6

    Rectangle {
        anchors.fill: parent
        radius: height / 2
        color: Theme.withOpacity(Theme.purple, 0.10)
        border.width: 0.5
        border.color: Theme.withOpacity(Theme.purple, 0.20)
    }

    RowLayout {
        id: content
        x: 6
        y: 3
        spacing: 4

        ServiceIcon {
            objectName: "chipIcon"
            name: chip.name
            size: 13
        }
        Text {
            objectName: "chipName"
            Layout.maximumWidth: Math.max(0, chip.maximumWidth - 12 - 13 - 4)
            text: chip.name
            elide: Text.ElideRight
            maximumLineCount: 1
            textFormat: Text.PlainText
            font: Theme.font(10, Theme.medium)
            color: Theme.purple
        }
    }
}
