import QtQuick
import WexloBar.Ui

// The waiting animation of the Incident Pulse sheet: rings that keep expanding and fading
// around a breathing sparkle.
Item {
    id: loader

    property bool isAnimating: false

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight + 88

    Column {
        id: content
        anchors.horizontalCenter: parent.horizontalCenter
        y: 44
        spacing: 16

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64

            Repeater {
                model: 3
                delegate: Rectangle {
                    id: ring
                    required property int index
                    anchors.centerIn: parent
                    width: 64
                    height: 64
                    radius: 32
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.purple
                    opacity: 0.5
                    scale: 0.5

                    SequentialAnimation {
                        running: loader.isAnimating && loader.Window.visibility !== Window.Hidden
                        PauseAnimation { duration: ring.index * 500 }
                        SequentialAnimation {
                            loops: Animation.Infinite
                            ParallelAnimation {
                                NumberAnimation { target: ring; property: "opacity"; from: 0.5; to: 0; duration: 1500; easing.type: Easing.OutQuad }
                                NumberAnimation { target: ring; property: "scale"; from: 0.5; to: 2.0; duration: 1500; easing.type: Easing.OutQuad }
                            }
                        }
                    }
                }
            }

            BreathingSparkle {
                anchors.centerIn: parent
                size: 24
            }
        }

        Text {
            objectName: "loaderText"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "Analyzing incident patterns..."
            textFormat: Text.PlainText
            font.pixelSize: 11
            color: Theme.secondary
        }
    }

    Component.onCompleted: isAnimating = true
}
