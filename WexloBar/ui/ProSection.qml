import QtQuick
import QtQuick.Layouts
import WexloBar.Ui

// A titled card: a symbol and a title above the content, on a faint fill with a thin gradient
// outline. It fills the width it is given and keeps its content at the leading edge; it has no
// behaviour of its own.
Item {
    id: section

    property string title
    property string icon
    property color iconColor: Theme.secondary
    property real headerSpacing: 5
    // The card's body, under the header, in a column as wide as the card's inside.
    default property alias content: body.data

    implicitWidth: column.implicitWidth + 20
    implicitHeight: column.implicitHeight + 20

    OutlinedFill {
        anchors.fill: parent
        radius: 10
    }

    ColumnLayout {
        id: column
        x: 10
        y: 10
        width: parent.width - 20
        spacing: 8

        RowLayout {
            objectName: "sectionHeader"
            Layout.fillWidth: true
            spacing: section.headerSpacing

            SymbolImage {
                objectName: "sectionIcon"
                visible: section.icon.length > 0
                name: section.icon
                size: 10
                weight: Theme.semibold
                color: section.iconColor
            }
            Text {
                objectName: "sectionTitle"
                visible: section.title.length > 0
                text: section.title
                textFormat: Text.PlainText
                font: Theme.font(11, Theme.semibold)
                color: Theme.secondary
            }
            Item { Layout.fillWidth: true }
        }

        ColumnLayout {
            id: body
            objectName: "sectionBody"
            // Without content only the header shows.
            visible: children.length > 0
            Layout.fillWidth: true
            spacing: 0
        }
    }
}
