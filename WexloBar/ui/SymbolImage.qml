import QtQuick
import WexloBar.Ui

// One symbol, by the name the views use ("arrow.clockwise"), drawn from the embedded icon
// font. Names the table does not know draw the fallback glyph.
Text {
    id: symbol

    property string name
    // The symbol's font size: points in the layouts, pixels here.
    property real size: 13
    property int weight: Theme.regular
    readonly property bool known: SymbolMap.knows(name)

    text: SymbolMap.glyph(name)
    textFormat: Text.PlainText
    font: Theme.symbolFont(size, weight)
    color: Theme.primary
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
