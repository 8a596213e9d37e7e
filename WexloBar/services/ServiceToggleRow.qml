import QtQuick
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// A service with its switch, as the catalogue and the search results list it: the logo (dimmed
// while the service is off), the name, and the switch, which alone takes clicks.
Item {
    id: row

    property string name
    property bool isEnabled: true
    // The switch ignores clicks (an enabled service at the minimum of ten).
    property bool isDisabled: false
    // A divider indented 38 points below the row: every row of a list but its last.
    property bool showsDivider: false
    signal toggle()

    implicitHeight: content.implicitHeight + 14 + (showsDivider ? divider.implicitHeight : 0)

    RowLayout {
        id: content
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 7
        spacing: 8

        ServiceIcon {
            objectName: "icon"
            name: row.name
            size: 18
            opacity: row.isEnabled ? 1.0 : 0.4
        }

        Text {
            objectName: "name"
            Layout.fillWidth: true
            text: row.name
            textFormat: Text.PlainText
            font: Theme.font(12)
            color: row.isEnabled ? Theme.primary : Theme.secondary
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        LightToggle {
            objectName: "switch"
            isOn: row.isEnabled
            disabled: row.isDisabled
            onToggle: row.toggle()
        }
    }

    Divider {
        id: divider
        objectName: "rowDivider"
        visible: row.showsDivider
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        indent: 38
    }
}
