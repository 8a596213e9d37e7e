#pragma once

#include <QList>
#include <QString>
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

// One line's content as rich text: emphasis, strong emphasis, code spans and links are
// interpreted; everything else (headings, list markers, HTML, entities) shows as typed. Every
// character of the content is escaped, links keep only http and https targets, nothing refers
// to an image, and runs of spaces are kept. Emphasis nested more than 16 levels deep shows its
// markers as typed. Takes time about linear in the content, however hostile.
QString renderInline(const QString &content);

} // namespace MarkdownText
