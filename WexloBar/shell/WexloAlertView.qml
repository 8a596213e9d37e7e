import QtQuick
import QtQuick.Layouts
import WexloBar.Ui

// The alert card: "<name> is DOWN". The window is exactly the card; its shadow is drawn inside
// it, so no compositor is needed.
Item {
    id: root

    property string serviceName: ""
    signal dismissed()

    width: 280
    height: 68
    implicitWidth: 280
    implicitHeight: 68

    // The shadow: black at 15 % under the face, fading out over the last pixels.
    Repeater {
        model: 4
        Rectangle {
            required property int index
            anchors.fill: parent
            anchors.topMargin: 3 + index
            radius: 10
            color: "black"
            opacity: 0.15 / 4
        }
    }

    Rectangle {
        id: face
        objectName: "face"
        anchors.fill: parent
        anchors.bottomMargin: 3
        anchors.leftMargin: 1
        anchors.rightMargin: 1
        radius: 10
        color: Theme.windowBackground

        RowLayout {
            anchors.fill: parent
            anchors.margins: 12
            spacing: 10

            Text {
                text: "\u26A0\uFE0F"
                font: Theme.font(20)
                textFormat: Text.PlainText
                Layout.alignment: Qt.AlignVCenter
            }

            ColumnLayout {
                spacing: 2
                Layout.alignment: Qt.AlignVCenter
                Layout.fillWidth: true

                Text {
                    objectName: "title"
                    text: root.serviceName + " is DOWN"
                    textFormat: Text.PlainText
                    font: Theme.font(13, Theme.bold)
                    color: Theme.primary
                    Layout.fillWidth: true
                    clip: true
                }
                Text {
                    objectName: "subtitle"
                    text: "Check the incident page for details."
                    textFormat: Text.PlainText
                    font: Theme.font(11)
                    color: Theme.secondary
                    Layout.fillWidth: true
                    clip: true
                }
            }

            MouseArea {
                id: closeButton
                objectName: "closeButton"
                implicitWidth: 18
                implicitHeight: 18
                Layout.alignment: Qt.AlignVCenter
                cursorShape: Qt.PointingHandCursor
                onClicked: root.dismissed()

                SymbolImage {
                    anchors.centerIn: parent
                    name: "xmark"
                    size: 10
                    weight: Theme.bold
                    color: Theme.secondary
                }
            }
        }
    }
}
