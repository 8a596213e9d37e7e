import QtQuick
import WexloBar.Ui

// The waiting animation of the Incident Pulse sheet: rings that keep expanding and fading
// around a breathing sparkle, over a line of text. The Digest tab's loader sets its own text
// and padding.
Item {
    id: loader

    property string text: "Analyzing incident patterns..."
    // Above and below the animation.
    property real verticalPadding: 44
    property bool isAnimating: false

    implicitWidth: content.implicitWidth
    implicitHeight: content.implicitHeight + 2 * verticalPadding

    Column {
        id: content
        anchors.horizontalCenter: parent.horizontalCenter
        y: loader.verticalPadding
        spacing: 16

        Item {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 64
            height: 64

            // Three rings, each half a second behind the one before. Delegates see only their
            // model, so it carries whether the rings run.
            Repeater {
                model: [{ delay: 0, animating: loader.isAnimating }, { delay: 500, animating: loader.isAnimating },
                        { delay: 1000, animating: loader.isAnimating }]
                delegate: Rectangle {
                    id: ring
                    required property var modelData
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
                        running: ring.modelData.animating && ring.WindowActivity.active
                        PauseAnimation { duration: ring.modelData.delay }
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
            text: loader.text
            textFormat: Text.PlainText
            font: Theme.font(11)
            color: Theme.secondary
        }
    }

    Component.onCompleted: isAnimating = true
}
