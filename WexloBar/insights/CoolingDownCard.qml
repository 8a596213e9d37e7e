import QtQuick
import WexloBar.Ui
import WexloBar.Insights

// Shown while the endpoint refuses analyses: counts down to the next quarter hour, when its
// limit resets. It only counts; it never retries.
Item {
    id: card

    property bool isBreathing: false
    property int secondsLeft: InsightsText.secondsUntilReset()

    implicitWidth: content.implicitWidth + 68
    implicitHeight: content.implicitHeight + 68

    Rectangle {
        anchors.fill: parent
        anchors.margins: 14
        radius: 10
        color: Theme.withOpacity(Theme.orange, 0.08)
        border.width: 0.5
        border.color: Theme.withOpacity(Theme.orange, 0.25)
    }

    Column {
        id: content
        anchors.centerIn: parent
        width: Math.max(0, card.width - 68)
        spacing: 12

        SymbolImage {
            id: thermometer
            anchors.horizontalCenter: parent.horizontalCenter
            name: "thermometer.sun.fill"
            size: 32
            color: Theme.orange

            SequentialAnimation {
                running: card.isBreathing && card.WindowActivity.active
                loops: Animation.Infinite
                ParallelAnimation {
                    NumberAnimation { target: thermometer; property: "opacity"; from: 1.0; to: 0.5; duration: 1500; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: thermometer; property: "scale"; from: 1.0; to: 0.88; duration: 1500; easing.type: Easing.InOutQuad }
                }
                ParallelAnimation {
                    NumberAnimation { target: thermometer; property: "opacity"; from: 0.5; to: 1.0; duration: 1500; easing.type: Easing.InOutQuad }
                    NumberAnimation { target: thermometer; property: "scale"; from: 0.88; to: 1.0; duration: 1500; easing.type: Easing.InOutQuad }
                }
            }
        }

        Column {
            width: parent.width
            spacing: 5

            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Cooling Down"
                textFormat: Text.PlainText
                font: Theme.font(13, Theme.semibold)
                color: Theme.primary
            }
            Text {
                objectName: "countdown"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: "Resets in " + InsightsText.countdownText(card.secondsLeft)
                textFormat: Text.PlainText
                font: Theme.monospacedFont(13, Theme.semibold)
                color: Theme.orange
            }
            Text {
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: "10 analyses per 15 minutes reached."
                textFormat: Text.PlainText
                font: Theme.font(11)
                color: Theme.secondary
            }
        }
    }

    // Recomputed from the clock every second, not decremented; it rests while the window is
    // hidden and is right again the moment it shows.
    Timer {
        interval: 1000
        repeat: true
        running: card.WindowActivity.active
        triggeredOnStart: true
        onTriggered: card.secondsLeft = InsightsText.secondsUntilReset()
    }

    Component.onCompleted: isBreathing = true
}
