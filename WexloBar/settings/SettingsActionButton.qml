import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Settings

// The buttons of "Support" and "Actions": a symbol and a title centred across the full width,
// on a tinted fill with a thin outline.
AbstractButton {
    id: button

    property string title
    property string symbol
    property color foreground: Theme.primary
    property color symbolColor: foreground
    property color fill: Theme.withOpacity(Theme.white, 0.05)
    // The outline, from the top-leading to the bottom-trailing corner.
    property var outlineColors: [Theme.withOpacity(Theme.white, 0.14), Theme.withOpacity(Theme.white, 0.04)]

    Layout.fillWidth: true
    leftPadding: 10
    rightPadding: 10
    topPadding: 6
    bottomPadding: 6
    hoverEnabled: true

    contentItem: RowLayout {
        spacing: 6

        Item { Layout.fillWidth: true }
        SymbolImage {
            name: button.symbol
            size: 11
            color: button.symbolColor
        }
        Text {
            objectName: "actionTitle"
            text: button.title
            textFormat: Text.PlainText
            font: Theme.font(12)
            color: button.foreground
        }
        Item { Layout.fillWidth: true }
    }

    background: OutlinedFill {
        radius: 7
        fill: button.fill
        outlineColors: button.outlineColors
        opacity: button.down ? 0.7 : 1
    }
}
