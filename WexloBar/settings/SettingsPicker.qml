import QtQuick
import QtQuick.Controls
import WexloBar.Ui

// A menu-style picker of the Settings tab, as wide as its longest choice. Each choice in its
// menu is named "option:" followed by its text.
ComboBox {
    id: picker

    font: Theme.font(11)
    // Sized to its longest choice.
    implicitWidth: {
        let widest = 0
        for (let i = 0; i < picker.count; ++i)
            widest = Math.max(widest, metrics.advanceWidth(picker.textAt(i)))
        return Math.ceil(widest) + picker.leftPadding + picker.rightPadding
    }
    leftPadding: 8
    rightPadding: 22
    topPadding: 3
    bottomPadding: 3

    FontMetrics {
        id: metrics
        font: picker.font
    }

    contentItem: Text {
        text: picker.displayText
        textFormat: Text.PlainText
        font: picker.font
        color: Theme.primary
        verticalAlignment: Text.AlignVCenter
        elide: Text.ElideRight
    }

    indicator: SymbolImage {
        x: picker.width - width - 6
        y: (picker.height - height) / 2
        name: "chevron.down"
        size: 11
        color: Theme.secondary
    }

    background: OutlinedFill {
        implicitHeight: 22
        radius: 5
        fill: Theme.withOpacity(Theme.white, picker.down ? 0.12 : 0.06)
        outlineColors: [Theme.withOpacity(Theme.white, 0.14), Theme.withOpacity(Theme.white, 0.04)]
    }

    delegate: ItemDelegate {
        id: option
        required property int index
        required property string modelData

        objectName: "option:" + modelData
        width: ListView.view ? ListView.view.width : implicitWidth
        text: modelData
        font: Theme.font(11)
        highlighted: ListView.isCurrentItem
        padding: 6
        contentItem: Text {
            text: option.text
            textFormat: Text.PlainText
            font: option.font
            color: Theme.primary
            verticalAlignment: Text.AlignVCenter
        }
        background: Rectangle {
            color: option.highlighted || option.hovered ? Theme.withOpacity(Theme.blue, 0.7) : "transparent"
            radius: 4
        }
    }

    popup.background: Rectangle {
        color: Theme.controlBackground
        radius: 6
        border.width: 0.5
        border.color: Theme.separator
    }
}
