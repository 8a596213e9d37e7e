#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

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
// them and maxBlockCharacters of their text; a longer line is cut into pieces of at most that
// size, each the start of a block. A block of these bounds takes a few milliseconds to lay out
// and draw.
inline constexpr qsizetype maxBlockCharacters = 1024;
inline constexpr qsizetype maxBlockLines = 16;

// How a view draws its text: in `font`, wrapped at `width` (0 while it is not known).
struct TextLayout
{
    QFont font;
    qreal width = 0;
    bool operator==(const TextLayout &) const = default;
};

// One line of a block: a whole line, or a piece of a long one.
struct BlockLine
{
    bool isBullet = false;
    bool continued = false; // a piece after the line's first: no gap above it, no bullet sign
    QString html;           // the rich text of the piece (RichLine::html)
};

struct Block
{
    QList<BlockLine> lines;
};

// The non-blank lines of a text, as parse() finds them, in blocks. With a width, a long line is
// cut where `layout` wraps it (WrappedLines), so that every piece ends where a drawn line of
// the whole line ends and the pieces read as one paragraph; without one, or where its drawn
// lines cannot be told, after a space.
QList<Block> blocks(const QString &text, const TextLayout &layout = {});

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

// One line's rich text, to be cut anywhere: the characters its content shows and the tags
// around them. The rich text of a stretch of it is whole: the tags open at its start are opened
// there again and those open at its end are closed.
class RichLine
{
public:
    explicit RichLine(const QString &content);

    // The characters the line shows, as many as the rich text of the whole line shows.
    const QString &characters() const { return m_characters; }
    qsizetype size() const { return m_characters.size(); }

    // The rich text of the characters from `from` to `to`.
    QString html(qsizetype from, qsizetype to) const;

    // Writing, for the renderer: tags and the characters inside them, in order. A tag closed
    // with nothing inside it is dropped: it shows nothing.
    void open(QString tag, QLatin1String close);
    void close();
    void text(QStringView text);

private:
    struct Tag
    {
        QString open;
        QLatin1String close;
        int enclosing = -1; // the tag it opened inside
    };
    // A tag opening or closing before the character `at`, or the characters from `at` to `to`.
    struct Event
    {
        enum class Kind : quint8 { open, close, text };
        Kind kind;
        int tag = -1;
        qsizetype at = 0;
        qsizetype to = 0;
        int enclosing = -1; // the innermost tag open before the event
    };

    QString m_characters;
    std::vector<Tag> m_tags;
    std::vector<Event> m_events;
    int m_innermost = -1;
};

// One piece of a line's rich text, and how many characters of the line's text it shows.
struct RichPiece
{
    QString html;
    qsizetype characters = 0;
};

// renderInline's rich text in pieces, each showing at most `maxCharacters` characters of the
// line's text and cut after a space where there is one (a word longer than a piece is cut
// where the piece is full, never inside a character): every piece is a whole rich text of its
// own. A line that shows nothing is one piece.
QList<RichPiece> renderPieces(const QString &content, qsizetype maxCharacters);

// Where the piece of `line` that starts at `from` ends when pieces are cut as renderPieces cuts
// them; the line's end when the rest fits.
qsizetype pieceEnd(const RichLine &line, qsizetype from, qsizetype maxCharacters);

// At most the first `maxLength` UTF-16 units of `text`: one fewer rather than half a character.
QString leadingPart(const QString &text, qsizetype maxLength);

} // namespace MarkdownText
