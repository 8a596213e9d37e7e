import QtQuick
import WexloBar.Ui
import WexloBar.Insights

// One titled, coloured block of an analysis.
Item {
    id: section

    property string icon
    property string title
    property string content
    property color color: Theme.blue

    implicitWidth: column.implicitWidth + 20
    implicitHeight: column.implicitHeight + 20

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.withOpacity(section.color, 0.07)
        border.width: 0.5
        border.color: Theme.withOpacity(section.color, 0.18)
    }

    Column {
        id: column
        x: 10
        y: 10
        width: Math.max(0, section.width - 20)
        spacing: 6

        Row {
            spacing: 5
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: section.icon
                size: 10
                color: section.color
            }
            Text {
                objectName: "sectionTitle"
                anchors.verticalCenter: parent.verticalCenter
                text: section.title.toUpperCase()
                textFormat: Text.PlainText
                font: Theme.font(9, Theme.semibold, 0.5)
                color: section.color
            }
        }

        MarkdownText {
            objectName: "sectionContent"
            width: parent.width
            text: section.content
        }
    }
}
