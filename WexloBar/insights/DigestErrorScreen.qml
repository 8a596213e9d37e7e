import QtQuick
import QtQuick.Controls
import WexloBar.Ui
import WexloBar.Insights

// No digest to show: the manager's text under a warning sign, and "Try Again", which asks
// once more without a usage event.
Item {
    id: screen
    objectName: "digestErrorScreen"

    required property WeeklyDigestManager manager
    required property var myStack

    implicitHeight: column.implicitHeight + 88

    Column {
        id: column
        x: 16
        y: 44
        width: parent.width - 32
        spacing: 8

        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "exclamationmark.triangle"
            size: 22
            color: Theme.orange
        }
        Text {
            objectName: "errorText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: screen.manager.error
            textFormat: Text.PlainText
            font: Theme.font(11)
            color: Theme.secondary
        }
        AbstractButton {
            objectName: "tryAgainButton"
            anchors.horizontalCenter: parent.horizontalCenter
            implicitWidth: tryAgainLabel.implicitWidth
            implicitHeight: tryAgainLabel.implicitHeight
            onClicked: screen.manager.generate(screen.myStack)
            Text {
                id: tryAgainLabel
                text: "Try Again"
                textFormat: Text.PlainText
                font: Theme.font(11)
                color: Theme.blue
            }
        }
    }
}
