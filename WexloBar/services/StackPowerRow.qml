import QtQuick
import QtQuick.Layouts
import WexloBar.Ui

// One feature that My Stack tailors: its symbol in purple in a column 16 points wide (so the
// texts of the rows line up), its name and one line about it. Not interactive.
RowLayout {
    id: row

    property string icon
    property string label
    property string detail

    spacing: 8

    Item {
        implicitWidth: 16
        implicitHeight: symbol.implicitHeight

        SymbolImage {
            id: symbol
            objectName: "powerIcon"
            anchors.centerIn: parent
            name: row.icon
            size: 11
            color: Theme.purple
        }
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 1

        Text {
            objectName: "powerLabel"
            Layout.fillWidth: true
            text: row.label
            textFormat: Text.PlainText
            font: Theme.font(11, Theme.medium)
            color: Theme.primary
        }
        Text {
            objectName: "powerDetail"
            Layout.fillWidth: true
            text: row.detail
            textFormat: Text.PlainText
            font: Theme.font(9)
            color: Theme.secondary
        }
    }
}
