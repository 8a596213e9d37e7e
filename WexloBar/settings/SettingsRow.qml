import QtQuick
import QtQuick.Layouts
import WexloBar.Ui

// One labelled row of a settings card with its control at the trailing end, and a divider
// below unless it is the card's last row.
ColumnLayout {
    id: row

    property string label
    property bool isLast: false
    // The control, placed after the label and a flexible space.
    default property alias control: line.data

    spacing: 0

    RowLayout {
        id: line
        Layout.fillWidth: true
        Layout.topMargin: 4
        Layout.bottomMargin: 4

        Text {
            objectName: "rowLabel"
            text: row.label
            textFormat: Text.PlainText
            font: Theme.font(12)
            color: Theme.primary
        }
        Item { Layout.fillWidth: true }
    }

    Rectangle {
        objectName: "rowDivider"
        visible: !row.isLast
        Layout.fillWidth: true
        implicitHeight: 1
        color: Theme.separator
        opacity: 0.5
    }
}
