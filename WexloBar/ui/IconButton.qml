import QtQuick
import QtQuick.Controls
import WexloBar.Ui

// A borderless button whose label is one symbol, with its help text.
AbstractButton {
    id: button

    property string symbol
    property real symbolSize: 10
    property color tint: Theme.secondary
    property string helpText

    hoverEnabled: true
    padding: 0
    implicitWidth: Math.max(implicitContentWidth, 12)
    implicitHeight: Math.max(implicitContentHeight, 12)
    background: null

    contentItem: SymbolImage {
        name: button.symbol
        size: button.symbolSize
        color: button.tint
    }

    HelpTip {
        objectName: button.objectName.length > 0 ? button.objectName + "Help" : ""
        text: button.helpText
        hovered: button.hovered
    }
}
