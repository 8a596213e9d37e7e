import QtQuick
import WexloBar.Insights

// One titled, coloured block of an analysis, drawn a row of its page at a time: its head with
// the section's symbol and title, then the blocks of its text (MarkdownText), each row on its
// slice of the section's card.
InsightCardSlice {
    id: section

    // The section's whole text (on its head's row).
    property string content: section.pageRow.content

    // The first block 6 under the head, the others 5 apart (a piece going on from the block
    // before, none).
    bodySpace: section.pageRow.placeInPart === 0 ? 6 : section.pageRow.gapAbove ? 5 : 0
    bodyHeight: textBlock.implicitHeight

    MarkdownBlock {
        id: textBlock
        width: parent.width
        html: section.pageRow.html
        lines: section.pageRow.lines
        font: section.pageRow.textFont
        risen: section.pageRow.risen
    }
}
