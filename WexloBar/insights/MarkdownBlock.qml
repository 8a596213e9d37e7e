import QtQuick
import WexloBar.Ui
import WexloBar.Insights

// One block of an AI text: its lines as one rich text. The one view that shows rich text: it
// comes from the C++ renderer with every character of the text escaped and no images; links
// open only when they are http or https, and are drawn in the theme's link colour.
Text {
    id: block

    // The block's rich text, and its lines in order: {isBullet, html}.
    required property string html
    required property var lines

    objectName: "markdownDocument"
    // Laid out once its width is known: a text laid out at no width has a line per word.
    text: block.width > 0 ? block.html : ""
    textFormat: Text.RichText
    wrapMode: Text.Wrap
    font: Theme.font(11)
    color: Theme.primary
    onLinkActivated: link => InsightsText.openLink(link)

    HoverHandler {
        cursorShape: block.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
    }
}
