import QtQuick
import QtQuick.Layouts
import WexloBar.Ui

// The search field under the Services tab's header: the magnifying glass, the text field
// ("Search services…") and, while there is text, the symbol that clears it. Return does
// nothing of its own.
Item {
    id: bar

    // The text shown; edits come back through edited().
    property string text
    signal edited(string text)
    signal cleared()

    implicitHeight: box.height + 6

    Rectangle {
        id: box
        x: 12
        width: bar.width - 24
        height: row.implicitHeight + 12
        radius: 7
        color: Theme.withOpacity(Theme.white, 0.05)
        clip: true

        RowLayout {
            id: row
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            anchors.leftMargin: 10
            anchors.rightMargin: 10
            spacing: 6

            SymbolImage {
                name: "magnifyingglass"
                size: 12
                color: Theme.secondary
            }

            TextInput {
                id: field
                objectName: "searchField"
                Layout.fillWidth: true
                text: bar.text
                font: Theme.font(12)
                color: Theme.primary
                selectionColor: Theme.withOpacity(Theme.blue, 0.5)
                selectByMouse: true
                clip: true
                onTextEdited: bar.edited(text)

                Text {
                    objectName: "placeholder"
                    anchors.fill: parent
                    visible: field.text.length === 0
                    text: "Search services…"
                    textFormat: Text.PlainText
                    font: field.font
                    color: Theme.tertiary
                    verticalAlignment: Text.AlignVCenter
                }
            }

            IconButton {
                objectName: "clearButton"
                visible: bar.text.length > 0
                symbol: "xmark.circle.fill"
                symbolSize: 12
                tint: Theme.secondary
                onClicked: bar.cleared()
            }
        }

        GradientOutline {
            anchors.fill: parent
            radius: 7
            lineWidth: 0.5
            colors: [Theme.withOpacity(Theme.white, 0.14), Theme.withOpacity(Theme.white, 0.04)]
        }
    }
}
