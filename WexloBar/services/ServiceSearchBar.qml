import QtQuick
import QtQuick.Layouts
import WexloBar.Ui

// The search field under a list's header (the Services tab, the My Stack sheet): the
// magnifying glass, the text field ("Search services…") and, while there is text, the symbol
// that clears it. Return does nothing of its own. The look defaults to the Services tab's.
Item {
    id: bar

    // The text shown; edits come back through edited().
    property string text
    // The field's box: its margins in the bar, inner padding above and below, corners, fill
    // and outline (top-leading to bottom-trailing), and the size of its two symbols.
    property real sideMargin: 12
    property real bottomMargin: 6
    property real verticalPadding: 6
    property real radius: 7
    property color fill: Theme.withOpacity(Theme.white, 0.05)
    property var outlineColors: [Theme.withOpacity(Theme.white, 0.14), Theme.withOpacity(Theme.white, 0.04)]
    property real symbolSize: 12
    signal edited(string text)
    signal cleared()

    // Puts the keyboard into the field.
    function focusField() {
        field.forceActiveFocus()
    }

    implicitHeight: box.height + bar.bottomMargin

    Rectangle {
        id: box
        x: bar.sideMargin
        width: bar.width - 2 * bar.sideMargin
        height: row.implicitHeight + 2 * bar.verticalPadding
        radius: bar.radius
        color: bar.fill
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
                size: bar.symbolSize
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
                // The keyboard stays in the field.
                focusPolicy: Qt.NoFocus
                symbol: "xmark.circle.fill"
                symbolSize: bar.symbolSize
                tint: Theme.secondary
                onClicked: bar.cleared()
            }
        }

        GradientOutline {
            anchors.fill: parent
            radius: bar.radius
            lineWidth: 0.5
            colors: bar.outlineColors
        }
    }
}
