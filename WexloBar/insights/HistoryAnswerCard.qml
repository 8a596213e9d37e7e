import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Insights

// The AI answer in the question box: "AI Answer" with the clear button, then the answer,
// which scrolls inside the card once it is taller than 180.
Rectangle {
    id: card

    required property IncidentHistoryController controller

    implicitWidth: layout.implicitWidth
    implicitHeight: layout.implicitHeight
    color: Theme.withOpacity(Theme.purple, 0.06)

    ColumnLayout {
        id: layout
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 5
            spacing: 4

            SymbolImage {
                name: "sparkles"
                size: 9
                weight: Theme.semibold
                color: Theme.purple
            }
            Text {
                objectName: "answerTitle"
                text: "AI Answer"
                textFormat: Text.PlainText
                font: Theme.font(9, Theme.semibold)
                color: Theme.purple
            }
            Item { Layout.fillWidth: true }
            AbstractButton {
                objectName: "clearAnswerButton"
                padding: 8
                contentItem: SymbolImage {
                    name: "xmark"
                    size: 10
                    weight: Theme.semibold
                    color: Theme.secondary
                }
                onClicked: card.controller.clearAnswer()
            }
        }

        MarkdownText {
            objectName: "answerText"
            Layout.fillWidth: true
            Layout.preferredHeight: Math.min(180, implicitHeight)
            sidePadding: 12
            bottomMargin: 10
            text: card.controller.chatManager.answer
        }
    }
}
