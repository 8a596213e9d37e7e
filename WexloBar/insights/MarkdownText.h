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

// What of a text is laid out: the GUI thread lays out and draws what is shown, and a reply has
// no length limit. An ordinary reply is a few hundred characters in under twenty lines; 8 KiB
// fill about five screens of a section. A text at these bounds takes some 10–20 ms to lay out
// and draw, so a view of four stays well under 100 ms on a busy machine.
inline constexpr qsizetype maxShownCharacters = 8 * 1024;
inline constexpr qsizetype maxShownLines = 50;

// The lines of a text as they are shown: those of its first maxShownCharacters characters, at
// most maxShownLines of them. When anything is left out, the last line shown ends with "…".
QList<Line> shownLines(const QString &text);

// Lines laid out as one rich text, 5 apart: paragraph lines one under the other, bullet lines
// each behind its bullet sign with their wrapped lines under the text. One text for all lines
// lays them out at a fraction of the cost of one per line.
struct Document
{
    QList<bool> isBullet; // per line
    QStringList lines;    // each line's rich text
    QString html;         // the lines' rich text in the layout's own tags, nothing else
};

// The bullet sign is drawn in `bulletColor`, links in `linkColor`: the html starts with
// linkStyle(linkColor) unless there are no lines.
Document document(const QList<Line> &lines, const QColor &bulletColor, const QColor &linkColor);

// The style sheet in front of a document's lines: links in `linkColor`.
QString linkStyle(const QColor &linkColor);

// One line's content as rich text: emphasis, strong emphasis, code spans and links are
// interpreted; everything else (headings, list markers, HTML, entities) shows as typed. Every
// character of the content is escaped, links keep only http and https targets, nothing refers
// to an image, and runs of spaces are kept. Emphasis nested more than 16 levels deep shows its
// markers as typed. Takes time about linear in the content, however hostile.
QString renderInline(const QString &content);

// At most the first `maxLength` UTF-16 units of `text`: one fewer rather than half a character.
QString leadingPart(const QString &text, qsizetype maxLength);

} // namespace MarkdownText
