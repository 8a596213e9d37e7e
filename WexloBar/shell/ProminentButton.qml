import QtQuick
import QtQuick.Controls
import WexloBar.Ui

// A full-width filled button in its tint with a white label, and a small spinner before the
// label while `busy`. A disabled one does not answer and is dimmed.
Rectangle {
    id: button

    property string text
    property color tint: Theme.indigo
    property bool busy: false
    signal clicked()

    implicitWidth: label.implicitWidth + 24
    implicitHeight: label.implicitHeight + 18
    radius: 6
    color: pressArea.pressed ? Qt.darker(button.tint, 1.2) : button.tint
    opacity: button.enabled ? 1 : 0.5

    Row {
        id: label
        anchors.centerIn: parent
        spacing: 6

        BusyIndicator {
            objectName: button.objectName.length > 0 ? button.objectName + "Spinner" : ""
            visible: button.busy
            running: button.busy && button.WindowActivity.active
            implicitWidth: 16
            implicitHeight: 16
            scale: 0.75
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            objectName: button.objectName.length > 0 ? button.objectName + "Label" : ""
            anchors.verticalCenter: parent.verticalCenter
            text: button.text
            textFormat: Text.PlainText
            font: Theme.font(13, Theme.semibold)
            color: Theme.white
        }
    }

    MouseArea {
        id: pressArea
        anchors.fill: parent
        onClicked: button.clicked()
    }
}
