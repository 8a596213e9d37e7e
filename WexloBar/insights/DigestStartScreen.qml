import QtQuick
import QtQuick.Controls
import WexloBar.Ui
import WexloBar.Insights

// Nothing asked yet: an invitation and "Generate Digest", which counts its use first and
// then asks for the digest.
Item {
    id: screen
    objectName: "digestStartScreen"

    required property WeeklyDigestManager manager
    required property var myStack

    implicitHeight: column.implicitHeight + 88

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 44
        spacing: 10

        BreathingSparkle {
            anchors.horizontalCenter: parent.horizontalCenter
            size: 22
        }
        Text {
            objectName: "startText"
            anchors.horizontalCenter: parent.horizontalCenter
            horizontalAlignment: Text.AlignHCenter
            text: "Generate your weekly\nreliability digest"
            textFormat: Text.PlainText
            font: Theme.font(12)
            color: Theme.secondary
        }
        AbstractButton {
            objectName: "generateButton"
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: generateLabel.implicitWidth
            implicitHeight: generateLabel.implicitHeight
            onClicked: {
                InsightsText.countUsage("digest_generate")
                screen.manager.generate(screen.myStack)
            }
            Text {
                id: generateLabel
                text: "Generate Digest"
                textFormat: Text.PlainText
                font: Theme.font(12, Theme.medium)
                color: Theme.purple
            }
        }
    }
}
