import QtQuick
import WexloBar.Ui
import WexloBar.Insights

// An AI text as paragraphs and bullet lines with inline formatting, as much of it as is shown.
// The rich text comes from the C++ renderer with every character of the text escaped and no
// images; links open only when they are http or https. One text item per run of lines of one
// kind keeps a long reply's items few.
Column {
    id: markdown

    property string text
    property bool appeared: false

    spacing: 5
    opacity: appeared ? 1 : 0
    transform: Translate { y: markdown.appeared ? 0 : 3 }

    Behavior on opacity { NumberAnimation { duration: 300; easing.type: Easing.OutQuad } }

    Repeater {
        model: InsightsText.markdownBlocks(markdown.text, Theme.secondary)
        delegate: Text {
            id: block
            required property var modelData
            objectName: "markdownBlock"
            readonly property bool isBullet: modelData.isBullet
            // Each line's rich text, in order.
            readonly property var lines: modelData.lines
            width: parent ? parent.width : 0
            text: modelData.html
            textFormat: Text.RichText
            wrapMode: Text.Wrap
            font: Theme.font(11)
            color: Theme.primary
            linkColor: Theme.blue
            onLinkActivated: link => InsightsText.openLink(link)

            HoverHandler {
                cursorShape: block.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
            }
        }
    }

    Component.onCompleted: appeared = true
}
