import QtQuick
import QtQuick.Controls
import WexloBar.Ui

// A help text (tooltip) for the item it is placed in, shown while that item is hovered. The
// text is always plain, since it may hold a service's name.
Item {
    id: host

    property string text
    // Whether the pointer is over the item this tip explains.
    property bool hovered: false
    readonly property bool shown: tip.visible

    anchors.fill: parent

    ToolTip {
        id: tip
        // Only once the item is on screen: a card being built is not yet in a window.
        visible: host.hovered && host.text.length > 0 && host.Window.window !== null
        text: host.text
        delay: 600
        padding: 6

        contentItem: Text {
            text: tip.text
            textFormat: Text.PlainText
            font: Theme.font(11)
            color: Theme.primary
            wrapMode: Text.Wrap
        }
        background: Rectangle {
            color: Theme.controlBackground
            radius: 5
            border.width: 0.5
            border.color: Theme.separator
        }
    }
}
