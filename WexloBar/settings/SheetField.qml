import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui

// A labelled single-line field of the request sheet. It has no action on Return.
ColumnLayout {
    id: group

    property string label
    property alias placeholderText: field.placeholderText
    property alias text: field.text
    property alias fieldObjectName: field.objectName

    spacing: 6

    Text {
        text: group.label
        textFormat: Text.PlainText
        font: Theme.font(11)
        color: Theme.secondary
    }

    TextField {
        id: field
        Layout.fillWidth: true
        font: Theme.font(12)
        color: Theme.primary
        placeholderTextColor: Theme.tertiary
        selectByMouse: true
        background: Rectangle {
            implicitHeight: 24
            radius: 5
            color: Theme.withOpacity(Theme.white, 0.06)
            border.width: field.activeFocus ? 1 : 0.5
            border.color: field.activeFocus ? Theme.blue : Theme.separator
        }
    }
}
