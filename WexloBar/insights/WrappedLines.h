#pragma once

#include "WexloBar/insights/MarkdownText.h"

#include <QList>

#include <optional>

// Where the views' text items wrap a line of AI text: the line laid out as a Text item lays out
// rich text (a document without margins, wrapped at word boundaries or anywhere, in design
// metrics), in the block the views draw it in (MarkdownText::blockHtml), in their font and at
// their width. Uses only its arguments: it runs on any thread.
namespace WrappedLines {

// How much of a line is laid out at once: a few milliseconds of layout.
inline constexpr qsizetype stretchCharacters = 8 * MarkdownText::maxBlockCharacters;

struct Starts
{
    QList<qsizetype> starts; // where drawn lines start, the first at the stretch's start
    bool toLineEnd = false;  // the stretch reached the line's end: no drawn line starts after these
};

// The drawn lines of `line` from `from` (where a drawn line starts) on, as far as the stretch
// from there tells them for sure. Nothing when the laid-out characters are not the line's.
std::optional<Starts> starts(const MarkdownText::RichLine &line, qsizetype from, bool isBullet, const MarkdownText::TextLayout &layout);

} // namespace WrappedLines
