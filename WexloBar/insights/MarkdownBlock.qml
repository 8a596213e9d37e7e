import QtQuick
import WexloBar.Ui
import WexloBar.Insights

// One block of an AI text: its lines as one rich text. The one view that shows rich text: it
// comes from the C++ renderer with every character of the text escaped and no images; links
// open only when they are http or https, and are drawn in the theme's link colour. Drawn in
// the font its long lines were cut for (InsightPageModel), so that each piece of a long line
// ends where a drawn line of the whole line ends.
Text {
    id: block

    // The block's rich text, and its lines in order: {isBullet, html}.
    required property string html
    required property var lines
    // 0 before its page has appeared, 1 after: it fades in while rising 3 points.
    property real risen: 1

    objectName: "markdownDocument"
    // Laid out once its width is known: a text laid out at no width has a line per word.
    text: block.width > 0 ? block.html : ""
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    color: Theme.primary
    opacity: block.risen
    transform: Translate { y: 3 * (1 - block.risen) }
    onLinkActivated: link => InsightsText.openLink(link)

    HoverHandler {
        cursorShape: block.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
