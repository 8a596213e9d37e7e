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
// no length limit. An ordinary reply is a few hundred characters in under twenty lines; these
// bound a view's layout to a few tens of milliseconds.
inline constexpr qsizetype maxShownCharacters = 16 * 1024;
inline constexpr qsizetype maxShownLines = 200;

// The lines of a text as they are shown: those of its first maxShownCharacters characters, at
// most maxShownLines of them. When anything is left out, the last line shown ends with "…".
QList<Line> shownLines(const QString &text);

// Consecutive lines of one kind, laid out as one rich text: paragraph lines one under the
// other, bullet lines each behind its bullet sign, their wrapped lines under the text; lines
// 5 apart. `html` holds only the layout's own tags around the lines' rich text.
struct Block
{
    bool isBullet = false;
    QStringList lines; // each line's rich text
    QString html;
};

// The blocks of the lines in order; the bullet sign is drawn in `bulletColor`.
QList<Block> blocks(const QList<Line> &lines, const QColor &bulletColor);

// One line's content as rich text: emphasis, strong emphasis, code spans and links are
// interpreted; everything else (headings, list markers, HTML, entities) shows as typed. Every
// character of the content is escaped, links keep only http and https targets, nothing refers
// to an image, and runs of spaces are kept. Emphasis nested more than 16 levels deep shows its
// markers as typed. Takes time about linear in the content, however hostile.
QString renderInline(const QString &content);

} // namespace MarkdownText
