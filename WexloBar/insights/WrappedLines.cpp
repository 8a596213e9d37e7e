#include "WexloBar/insights/WrappedLines.h"

#include <QAbstractTextDocumentLayout>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextTable>

#include <algorithm>

namespace WrappedLines {

std::optional<Starts> starts(const MarkdownText::RichLine &line, qsizetype from, bool isBullet, const MarkdownText::TextLayout &layout)
{
    const qsizetype to = std::min(line.size(), from + stretchCharacters);
    MarkdownText::Block block;
    block.lines.append(MarkdownText::BlockLine{isBullet, false, line.html(from, to)});

    QTextDocument document;
    document.setDocumentMargin(0);
    document.setDefaultFont(layout.font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    option.setUseDesignMetrics(true);
    document.setDefaultTextOption(option);
    // The colours change no width.
    document.setHtml(MarkdownText::blockHtml(block, Qt::transparent, Qt::transparent));
    document.setTextWidth(layout.width);

    // A paragraph is the document's first block; a bullet line's text is in its table's
    // second cell.
    QTextBlock text = document.firstBlock();
    if (isBullet) {
        auto *table = qobject_cast<QTextTable *>(document.rootFrame()->childFrames().value(0));
        if (!table || table->columns() != 2)
            return std::nullopt;
        text = table->cellAt(0, 1).firstCursorPosition().block();
    }
    if (text.length() - 1 != to - from)
        return std::nullopt;
    document.documentLayout()->blockBoundingRect(text);
    const QTextLayout *laidOut = text.layout();
    if (!laidOut || laidOut->lineCount() == 0)
        return std::nullopt;

    Starts out;
    out.toLineEnd = to == line.size();
    for (int i = 0; i < laidOut->lineCount(); ++i)
        out.starts.append(from + laidOut->lineAt(i).textStart());
    // Cut short, the stretch's last line ends where the whole line's may not; its start is
    // left out too, lest a word cut at the stretch's end fit where the whole word would not.
    if (!out.toLineEnd && out.starts.size() > 1)
        out.starts.removeLast();
    return out;
}

} // namespace WrappedLines
