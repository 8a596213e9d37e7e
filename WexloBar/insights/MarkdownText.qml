import QtQuick
import WexloBar.Ui
import WexloBar.Insights

// An AI text as paragraphs and bullet lines with inline formatting, as much of it as is shown.
// The one view that shows rich text: it comes from the C++ renderer with every character of
// the text escaped and no images; links open only when they are http or https, and are drawn
// in the theme's link colour. All lines are one text item: a long reply costs one layout, not
// an item per line.
Item {
    id: markdown

    property string text
    property bool appeared: false

    // 0 before it has appeared, 1 after: it fades in while rising 3 points, over 0.3 s.
    property real risen: appeared ? 1 : 0
    readonly property var shown: InsightsText.markdownDocument(markdown.text, Theme.secondary, Theme.link)

    // Nothing to show takes no room.
    implicitHeight: content.visible ? content.contentHeight : 0

    opacity: risen
    transform: Translate { y: 3 * (1 - markdown.risen) }

    Behavior on risen {
        enabled: markdown.WindowActivity.active
        NumberAnimation { duration: 300; easing.type: Easing.OutQuad }
    }

    Text {
        id: content
        objectName: "markdownDocument"
        // The shown lines, in order: {isBullet, html}.
        readonly property var lines: markdown.shown.lines
        visible: lines.length > 0
        width: markdown.width
        // Laid out once its width is known: a text laid out at no width has a line per word.
        text: markdown.width > 0 ? markdown.shown.html : ""
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        font: Theme.font(11)
        color: Theme.primary
        onLinkActivated: link => InsightsText.openLink(link)

        HoverHandler {
            cursorShape: content.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
        }
    }

    Component.onCompleted: appeared = true
}
