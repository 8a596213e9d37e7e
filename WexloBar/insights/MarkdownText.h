#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>

// AI texts as paragraphs and bullet lines with inline formatting.
namespace MarkdownText {

struct Line
{
    QUuid id; // made when the line is parsed
    bool isBullet = false;
    QString content;
};

// Splits a text into its non-blank lines: "- " and "• " start bullets, and a line holding
// ". - " is split into one bullet per sentence.
QList<Line> parse(const QString &text);

// A text as it is laid out: in blocks, each a rich text of its own that a list lays out only
// when it comes near the view, so that a reply of any length shows every line while the GUI
// thread lays out a few blocks at a time. A block holds whole lines, at most maxBlockLines of
// them and maxBlockCharacters of their text; a longer line is cut into pieces of that size
// (after a space where there is one), each the start of a block. A block of these bounds
// takes a few milliseconds to lay out and draw.
inline constexpr qsizetype maxBlockCharacters = 1024;
inline constexpr qsizetype maxBlockLines = 16;

// One line of a block: a whole line, or a piece of a long one.
struct BlockLine
{
    bool isBullet = false;
    bool continued = false; // a piece after the line's first: no gap above it, no bullet sign
    QString html;           // renderInline's rich text of the piece
};

struct Block
{
    QList<BlockLine> lines;
};

// The non-blank lines of a text, as parse() finds them, in blocks.
QList<Block> blocks(const QString &text);

// A block laid out as one rich text, its lines 5 apart: paragraph lines one under the other,
// bullet lines each behind its bullet sign with their wrapped lines under the text (a piece
// going on from the block before keeps the text's indent, without a sign). The bullet sign is
// drawn in `bulletColor`, links in `linkColor`: the html starts with linkStyle(linkColor).
QString blockHtml(const Block &block, const QColor &bulletColor, const QColor &linkColor);

// The style sheet in front of a document's lines: links in `linkColor`.
QString linkStyle(const QColor &linkColor);

// One line's content as rich text: emphasis, strong emphasis, code spans and links are
// interpreted; everything else (headings, list markers, HTML, entities) shows as typed. Every
// character of the content is escaped, links keep only http and https targets, nothing refers
// to an image, and runs of spaces are kept. Emphasis nested more than 16 levels deep shows its
// markers as typed. Takes time about linear in the content, however hostile.
QString renderInline(const QString &content);

// One piece of a line's rich text, and how many characters of the line's text it shows.
struct RichPiece
{
    QString html;
    qsizetype characters = 0;
};

// renderInline's rich text in pieces, each showing at most `maxCharacters` characters of the
// line's text and cut after a space where there is one: every piece is a whole rich text of
// its own, the tags open at a cut closed at its end and opened again at the next one's start.
// A line that shows nothing is one piece.
QList<RichPiece> renderPieces(const QString &content, qsizetype maxCharacters);

// At most the first `maxLength` UTF-16 units of `text`: one fewer rather than half a character.
QString leadingPart(const QString &text, qsizetype maxLength);

} // namespace MarkdownText
