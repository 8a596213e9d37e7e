import QtQuick
import WexloBar.Insights

// An AI text alone, as paragraphs and bullet lines with inline formatting: every line of it,
// in blocks that are laid out as they come near the view. As high as its text; given less
// height, it scrolls.
InsightPage {
    id: markdown

    property string text

    // Nothing to show takes no room.
    implicitHeight: markdown.contentHeight + markdown.topMargin + markdown.bottomMargin
    model: content.rows

    MarkdownTextContent {
        id: content
        text: markdown.text
    }
}
