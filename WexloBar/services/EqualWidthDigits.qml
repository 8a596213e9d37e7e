import QtQuick
import WexloBar.Ui

// A short text whose digits all take the same width, so a count keeps its place as it changes.
// Qt 6.4 cannot ask a font for its tabular figures; when the font's own digits differ in
// width, every character is set in a cell of its own, each digit's as wide as the widest.
Item {
    id: figures

    property string text
    property font font: Theme.font(11)
    property color color: Theme.secondary

    readonly property real digitWidth: {
        let widest = 0
        for (let d = 0; d <= 9; ++d)
            widest = Math.max(widest, metrics.advanceWidth(String(d)))
        return widest
    }
    readonly property bool digitsAreEqual: {
        const first = metrics.advanceWidth("0")
        for (let d = 1; d <= 9; ++d) {
            if (Math.abs(metrics.advanceWidth(String(d)) - first) > 0.01)
                return false
        }
        return true
    }
    // Cells only where the font needs them.
    property bool usesCells: !digitsAreEqual
    // What the cells hold: delegates see only their model, so each cell's looks come in it.
    readonly property var cellSpecs: {
        if (!usesCells)
            return []
        const specs = []
        for (const character of figures.text) {
            const isDigit = character >= "0" && character <= "9"
            specs.push({ text: character, width: isDigit ? digitWidth : metrics.advanceWidth(character),
                         font: figures.font, color: figures.color })
        }
        return specs
    }

    implicitWidth: usesCells ? cells.implicitWidth : plain.implicitWidth
    implicitHeight: plain.implicitHeight

    FontMetrics {
        id: metrics
        font: figures.font
    }

    Text {
        id: plain
        objectName: "plainFigures"
        visible: !figures.usesCells
        text: figures.text
        textFormat: Text.PlainText
        font: figures.font
        color: figures.color
    }

    Row {
        id: cells
        objectName: "figureCells"
        visible: figures.usesCells
        Repeater {
            model: figures.cellSpecs
            Text {
                required property var modelData
                width: modelData.width
                text: modelData.text
                textFormat: Text.PlainText
                horizontalAlignment: Text.AlignHCenter
                font: modelData.font
                color: modelData.color
            }
        }
    }
}
