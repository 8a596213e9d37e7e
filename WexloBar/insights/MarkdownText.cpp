#include "WexloBar/insights/MarkdownText.h"

#include "WexloBar/insights/WrappedLines.h"

#include "WexloBar/ui/SpacesAndTabs.h"
#include "WexloBar/platform/UrlOpener.h"

#include <QUrl>

#include <algorithm>
#include <array>
#include <limits>
#include <unordered_map>
#include <vector>

namespace MarkdownText {

namespace {

QString cssColor(const QColor &color)
{
    return QStringLiteral("rgba(%1,%2,%3,%4)").arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

Line makeLine(bool isBullet, QString content)
{
    return Line{QUuid::createUuid(), isBullet, std::move(content)};
}

} // namespace

namespace {

// Calls `take(isBullet, content)` for every non-blank line of the text, in order.
template <typename Take>
void forEachLine(const QString &text, Take take)
{
    const QStringList rawLines = text.split(QLatin1Char('\n'));
    for (const QString &raw : rawLines) {
        const QString line = SpacesAndTabs::trimmed(raw);
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QStringLiteral("• "))) {
            take(true, line.mid(2));
            continue;
        }
        const QStringList parts = line.split(QStringLiteral(". - "));
        if (parts.size() > 1) {
            for (qsizetype i = 0; i < parts.size(); ++i) {
                // The separator took the sentence's full stop; give it back.
                const QString part = SpacesAndTabs::trimmed(i + 1 < parts.size() ? parts.at(i) + QLatin1Char('.') : parts.at(i));
                if (!part.isEmpty())
                    take(true, part);
            }
            continue;
        }
        take(false, line);
    }
}

} // namespace

QList<Line> parse(const QString &text)
{
    QList<Line> lines;
    forEachLine(text, [&](bool isBullet, QString content) { lines.append(makeLine(isBullet, std::move(content))); });
    return lines;
}

namespace {

// Where the pieces of a long line end: where its drawn lines end, as the view lays the line
// out; after a space where it has no width or the drawn lines cannot be told.
QList<qsizetype> pieceEnds(const RichLine &line, bool isBullet, const TextLayout &layout)
{
    QList<qsizetype> ends;
    qsizetype from = 0;
    // The drawn lines known to start at or after `from`, up to the last known for sure.
    QList<qsizetype> starts;
    bool toLineEnd = false; // the starts reach the line's end
    // Until a stretch's laid-out characters are not the line's: then each would be laid out
    // in vain.
    bool measured = layout.width > 0;
    while (line.size() - from > maxBlockCharacters) {
        qsizetype end = -1;
        if (measured) {
            // The farthest drawn line within a block's length, once a start past it is known.
            auto past = std::upper_bound(starts.begin(), starts.end(), from + maxBlockCharacters);
            if (past == starts.end() && !toLineEnd) {
                const std::optional<WrappedLines::Starts> wrapped = WrappedLines::starts(line, from, isBullet, layout);
                starts = wrapped ? wrapped->starts : QList<qsizetype>();
                toLineEnd = wrapped && wrapped->toLineEnd;
                measured = wrapped.has_value();
                past = std::upper_bound(starts.begin(), starts.end(), from + maxBlockCharacters);
            }
            if (past != starts.end() || toLineEnd) {
                const auto within = std::prev(past); // starts holds `from` itself
                // A drawn line longer than a block is a piece of its own.
                end = *within > from ? *within : past != starts.end() ? *past : -1;
            }
        }
        if (end < 0) {
            end = pieceEnd(line, from, maxBlockCharacters);
            starts.clear();
            toLineEnd = false;
        }
        ends.append(end);
        from = end;
    }
    ends.append(line.size());
    return ends;
}

} // namespace

QList<Block> blocks(const QString &text, const TextLayout &layout)
{
    QList<Block> out;
    qsizetype characters = 0; // in the last block
    forEachLine(text, [&](bool isBullet, const QString &content) {
        const RichLine line(content);
        const QList<qsizetype> ends = line.size() > maxBlockCharacters ? pieceEnds(line, isBullet, layout) : QList<qsizetype>{line.size()};
        qsizetype from = 0;
        for (qsizetype i = 0; i < ends.size(); ++i) {
            const qsizetype pieceCharacters = ends.at(i) - from;
            // A piece after a line's first starts a block.
            if (out.isEmpty() || i > 0 || out.last().lines.size() >= maxBlockLines || characters + pieceCharacters > maxBlockCharacters) {
                out.append(Block{});
                characters = 0;
            }
            // Spaces hang at the end of a wrapped line, undrawn; at the end of a piece they
            // would be drawn, with the underline of a link over them.
            qsizetype shownEnd = ends.at(i);
            if (layout.width > 0 && i + 1 < ends.size()) {
                while (shownEnd > from && (line.characters().at(shownEnd - 1) == QLatin1Char(' ') || line.characters().at(shownEnd - 1) == QLatin1Char('\t')))
                    --shownEnd;
            }
            out.last().lines.append(BlockLine{isBullet, i > 0, line.html(from, shownEnd)});
            characters += pieceCharacters;
            from = ends.at(i);
        }
    });
    return out;
}

QString leadingPart(const QString &text, qsizetype maxLength)
{
    if (text.size() <= maxLength)
        return text;
    qsizetype end = maxLength;
    if (end > 0 && text.at(end - 1).isHighSurrogate())
        --end;
    return text.left(end);
}

QString linkStyle(const QColor &linkColor)
{
    return QStringLiteral("<style>a { color:%1; }</style>").arg(cssColor(linkColor));
}

QString blockHtml(const Block &block, const QColor &bulletColor, const QColor &linkColor)
{
    // A bullet sign in a cell of its own, so that a wrapped line goes on under the text, not
    // under the sign. Its cell starts 1 lower: the ascent of its 10 px font is about 1 less
    // than the text's 11 px, and so their baselines meet. The text's column takes all the
    // width the sign's leaves. A piece going on from the block before has the sign's room,
    // but no sign drawn.
    const auto sign = [](const QColor &color) {
        return QStringLiteral("<span style=\"font-size:10px; color:%1\">•</span>").arg(cssColor(color));
    };
    const QString firstCell = QStringLiteral("<td style=\"padding-top:1px\">%1</td><td width=\"100%\" style=\"padding-left:5px\">");
    const QString firstRow = QStringLiteral("<tr>") + firstCell.arg(sign(bulletColor));
    const QString continuedRow = QStringLiteral("<tr>") + firstCell.arg(sign(Qt::transparent));
    const QString laterRow = QStringLiteral("<tr><td style=\"padding-top:6px\">%1</td><td width=\"100%\" style=\"padding-top:5px; padding-left:5px\">")
                                 .arg(sign(bulletColor));

    const QList<BlockLine> &lines = block.lines;
    // Rich text takes its links' colour from the application palette, not from the text
    // item; the block's own style sheet gives them the one asked for.
    QString html = linkStyle(linkColor);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const BlockLine &line = lines.at(i);
        const bool first = i == 0;
        const bool runStarts = first || lines.at(i - 1).isBullet != line.isBullet;
        if (line.isBullet) {
            // Consecutive bullet lines are the rows of one table.
            if (runStarts) {
                html += first ? QLatin1String("<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\">")
                              : QLatin1String("<table cellspacing=\"0\" cellpadding=\"0\" width=\"100%\" style=\"margin-top:5px\">");
            }
            html += line.continued ? continuedRow : runStarts ? firstRow : laterRow;
            html += line.html;
            html += QLatin1String("</td></tr>");
            if (i + 1 == lines.size() || !lines.at(i + 1).isBullet)
                html += QLatin1String("</table>");
        } else {
            html += first ? QLatin1String("<div>") : QLatin1String("<div style=\"margin-top:5px\">");
            html += line.html;
            html += QLatin1String("</div>");
        }
    }
    return html;
}

namespace {

// Emphasis nested deeper than this shows its markers as typed. Qt's rich-text import takes
// time quadratic in the nesting depth (17 500 levels of <b> take over 20 s on the GUI thread),
// and no reply means more than a few levels.
constexpr int maxEmphasisNesting = 16;

// One end of an emphasis made from delimiter runs: `use` characters of `character`.
struct EmphasisTag
{
    char16_t character;
    quint16 use; // 1: emphasis, 2: strong emphasis
    int next;    // the next tag on the same run, -1 for none
};

// A flat piece of the line's output. Emphasis is kept as tags on the delimiter runs that make
// it and a link as a start and an end piece, so nothing nests in memory and nothing recurses.
// Pieces are small and own nothing: their characters are a range of one shared text.
struct Piece
{
    enum class Kind : quint8 { text, code, delimiterRun, linkStart, linkEnd };
    Kind kind = Kind::text;
    bool anchor = false;    // linkStart and linkEnd: written as <a>
    char16_t character = 0; // delimiterRun: '*' or '_'
    int count = 0;          // delimiterRun: characters not used by emphasis
    qsizetype from = 0;     // text and code: the characters; linkStart: the web target, or
    qsizetype to = 0;       // nothing when there is none
    int firstClose = -1;    // emphasis ending just before the run's characters, inner first
    int lastClose = -1;
    int firstOpen = -1;     // emphasis starting just after them, outer first
};

// A line as pieces, ready to write out.
struct InlineContent
{
    QString characters;
    std::vector<Piece> pieces;
    std::vector<EmphasisTag> tags;
};

struct Delimiter
{
    std::size_t piece;
    char16_t character;
    int originalLength;
    bool canOpen;
    bool canClose;
    int previous; // neighbours still in the stack, -1 for none
    int next;
};

struct Bracket
{
    std::size_t piece;
    bool image;
    std::size_t delimiterBottom; // delimiters below this one when it was seen
    qsizetype sequence;          // order of opening
};

bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60) || (u >= 0x7B && u <= 0x7E);
}

bool isWhitespace(QChar c)
{
    return c.isSpace();
}

bool isPunctuation(QChar c)
{
    return isAsciiPunctuation(c) || c.isPunct() || c.isSymbol();
}

QString unescaped(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i) == QLatin1Char('\\') && i + 1 < text.size() && isAsciiPunctuation(text.at(i + 1)))
            ++i;
        out += text.at(i);
    }
    return out;
}

// Where each backtick run of a line starts, by length: a code span's closing run is found
// without scanning the rest of the line again for every opening run.
class BacktickRuns
{
public:
    explicit BacktickRuns(const QString &s)
    {
        for (qsizetype i = 0; i < s.size();) {
            if (s.at(i) != QLatin1Char('`')) {
                ++i;
                continue;
            }
            const qsizetype from = i;
            while (i < s.size() && s.at(i) == QLatin1Char('`'))
                ++i;
            m_starts[i - from].push_back(from);
        }
    }

    // The first run of exactly `length` backticks starting at or after `from`, or -1.
    qsizetype next(qsizetype length, qsizetype from) const
    {
        const auto found = m_starts.find(length);
        if (found == m_starts.end())
            return -1;
        const auto it = std::lower_bound(found->second.begin(), found->second.end(), from);
        return it == found->second.end() ? -1 : *it;
    }

private:
    std::unordered_map<qsizetype, std::vector<qsizetype>> m_starts;
};

// Where a bare link destination ends, found for a whole stretch of the line at once: the scan
// of one destination would otherwise run on to the next space for every "](" before it.
//
// A destination ends before the first space or control character, or at the first ")" that
// is not escaped and closes no "(" of its own; one that reaches a space with a "(" open is no
// destination. The stretch from the first destination's start to the next space is read once;
// later destinations starting in it are looked up. Backslash escapes pair up the same from
// wherever in it a destination starts (after "(" or a space, never inside a run of
// backslashes). Destinations are asked for in the order of the line.
class DestinationEnds
{
public:
    explicit DestinationEnds(const QString &s) : s(s) {}

    // The index after the destination that starts at `from`, or -1 when its parentheses do
    // not balance.
    qsizetype end(qsizetype from)
    {
        if (from < m_from || from >= m_stop)
            read(from);
        const std::size_t at = std::size_t(from - m_from);
        if (m_nextDrop[at] >= 0)
            return m_from + m_nextDrop[at] - 1; // the ")" that closes at depth zero
        return m_balance.back() == m_balance[at] ? m_stop : -1;
    }

private:
    void read(qsizetype from)
    {
        m_from = from;
        m_stop = from;
        while (m_stop < s.size() && s.at(m_stop).unicode() > 0x20)
            ++m_stop;
        const std::size_t length = std::size_t(m_stop - m_from);
        // m_balance[k]: unescaped "(" less unescaped ")" in the k characters from m_from.
        m_balance.assign(length + 1, 0);
        for (std::size_t k = 0; k < length; ++k) {
            const QChar c = s.at(m_from + qsizetype(k));
            int step = c == QLatin1Char('(') ? 1 : c == QLatin1Char(')') ? -1 : 0;
            if (c == QLatin1Char('\\') && k + 1 < length && isAsciiPunctuation(s.at(m_from + qsizetype(k) + 1))) {
                m_balance[k + 1] = m_balance[k];
                ++k; // the escaped character counts for nothing
                step = 0;
            }
            m_balance[k + 1] = m_balance[k] + step;
        }
        // m_nextDrop[k]: the first j after k whose balance is below k's, or -1.
        m_nextDrop.assign(length + 1, -1);
        m_stack.clear();
        for (std::size_t k = length + 1; k-- > 0;) {
            while (!m_stack.empty() && m_balance[std::size_t(m_stack.back())] >= m_balance[k])
                m_stack.pop_back();
            m_nextDrop[k] = m_stack.empty() ? -1 : m_stack.back();
            m_stack.push_back(qsizetype(k));
        }
    }

    const QString &s;
    qsizetype m_from = 0;
    qsizetype m_stop = 0; // the space or control character after m_from, or the line's end
    std::vector<int> m_balance;
    std::vector<qsizetype> m_nextDrop;
    std::vector<qsizetype> m_stack;
};

// Every scan below is linear in the line, or looks things up in tables built once per line.
class InlineParser
{
public:
    explicit InlineParser(const QString &source) : s(source) { out.characters.reserve(source.size()); }

    InlineContent run()
    {
        const qsizetype n = s.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('\\') && i + 1 < n && isAsciiPunctuation(s.at(i + 1))) {
                out.characters += s.at(i + 1);
                i += 2;
            } else if (c == QLatin1Char('`')) {
                i = codeSpan(i);
            } else if (c == QLatin1Char('<')) {
                i = autolink(i);
            } else if (c == QLatin1Char('*') || c == QLatin1Char('_')) {
                i = delimiterRun(i);
            } else if (c == QLatin1Char('[')) {
                openBracket(u"[", false);
                i += 1;
            } else if (c == QLatin1Char('!') && i + 1 < n && s.at(i + 1) == QLatin1Char('[')) {
                openBracket(u"![", true);
                i += 2;
            } else if (c == QLatin1Char(']')) {
                i = closeBracket(i);
            } else {
                // Up to the next character that may start inline syntax, in one piece.
                qsizetype end = i + 1;
                while (end < n && !mayStartSyntax(s.at(end)))
                    ++end;
                out.characters += QStringView(s).sliced(i, end - i);
                i = end;
            }
        }
        flush();
        processEmphasis(0);
        return std::move(out);
    }

private:
    static bool mayStartSyntax(QChar c)
    {
        switch (c.unicode()) {
        case u'\\': case u'`': case u'<': case u'*': case u'_': case u'[': case u'!': case u']':
            return true;
        default:
            return false;
        }
    }

    // The characters added since the last piece become a text piece.
    void flush()
    {
        if (out.characters.size() == textFrom)
            return;
        Piece piece;
        piece.from = textFrom;
        piece.to = out.characters.size();
        out.pieces.push_back(piece);
        textFrom = piece.to;
    }

    // A bracket that made no link is text: when nothing but text followed it, its piece and the
    // text before it go back into the text not yet in a piece, so a line of failed brackets
    // stays one piece.
    void joinTextAfter(std::size_t bracketPiece)
    {
        if (bracketPiece + 1 != out.pieces.size())
            return;
        textFrom = out.pieces.back().from;
        out.pieces.pop_back();
        const bool openBracketBefore = !brackets.empty() && brackets.back().piece + 1 == out.pieces.size();
        if (!out.pieces.empty() && !openBracketBefore && out.pieces.back().kind == Piece::Kind::text
            && out.pieces.back().to == textFrom) {
            textFrom = out.pieces.back().from;
            out.pieces.pop_back();
        }
    }

    std::size_t push(Piece piece)
    {
        flush();
        out.pieces.push_back(piece);
        return out.pieces.size() - 1;
    }

    // A piece of `kind` holding `text`, kept apart from the text around it.
    std::size_t pushWith(Piece::Kind kind, QStringView text)
    {
        flush();
        Piece piece;
        piece.kind = kind;
        piece.from = out.characters.size();
        out.characters += text;
        piece.to = textFrom = out.characters.size();
        out.pieces.push_back(piece);
        return out.pieces.size() - 1;
    }

    qsizetype runLength(qsizetype from, QChar c) const
    {
        qsizetype end = from;
        while (end < s.size() && s.at(end) == c)
            ++end;
        return end - from;
    }

    qsizetype codeSpan(qsizetype start)
    {
        const qsizetype ticks = runLength(start, QLatin1Char('`'));
        if (!backticks)
            backticks.emplace(s);
        const qsizetype found = backticks->next(ticks, start + ticks);
        if (found < 0) {
            out.characters += QStringView(s).sliced(start, ticks); // no closing run: the backticks are text
            return start + ticks;
        }
        QStringView code = QStringView(s).sliced(start + ticks, found - start - ticks);
        const bool onlySpaces = code.count(QLatin1Char(' ')) == code.size();
        if (code.size() >= 2 && !onlySpaces && code.startsWith(QLatin1Char(' ')) && code.endsWith(QLatin1Char(' ')))
            code = code.sliced(1, code.size() - 2);
        pushWith(Piece::Kind::code, code);
        return found + ticks;
    }

    static bool isAutolinkTarget(QStringView target)
    {
        const qsizetype colon = target.indexOf(QLatin1Char(':'));
        if (colon < 2 || colon > 32)
            return false;
        for (qsizetype i = 0; i < colon; ++i) {
            const QChar c = target.at(i);
            const bool letter = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
            const bool other = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('+') || c == QLatin1Char('.') || c == QLatin1Char('-');
            if (!letter && !(i > 0 && other))
                return false;
        }
        return true;
    }

    qsizetype autolink(qsizetype start)
    {
        // The target holds no space, control character, "<" or ">": the scan stops at the first.
        qsizetype close = start + 1;
        while (close < s.size() && s.at(close).unicode() > 0x20 && s.at(close) != QLatin1Char('<') && s.at(close) != QLatin1Char('>'))
            ++close;
        if (close < s.size() && s.at(close) == QLatin1Char('>')) {
            const QStringView target = QStringView(s).sliced(start + 1, close - start - 1);
            if (isAutolinkTarget(target)) {
                const QString href = webHref(target.toString());
                Piece &linkStart = out.pieces[pushWith(Piece::Kind::linkStart, href)];
                linkStart.anchor = !href.isEmpty();
                pushWith(Piece::Kind::text, target);
                Piece linkEnd;
                linkEnd.kind = Piece::Kind::linkEnd;
                linkEnd.anchor = !href.isEmpty();
                push(linkEnd);
                return close + 1;
            }
        }
        out.characters += s.at(start); // shown as typed, escaped on output
        return start + 1;
    }

    qsizetype delimiterRun(qsizetype start)
    {
        const QChar c = s.at(start);
        const qsizetype length = runLength(start, c);
        const QChar before = start > 0 ? s.at(start - 1) : QChar(u' ');
        const QChar after = start + length < s.size() ? s.at(start + length) : QChar(u' ');
        const bool leftFlanking = !isWhitespace(after) && (!isPunctuation(after) || isWhitespace(before) || isPunctuation(before));
        const bool rightFlanking = !isWhitespace(before) && (!isPunctuation(before) || isWhitespace(after) || isPunctuation(after));
        bool canOpen = leftFlanking;
        bool canClose = rightFlanking;
        if (c == QLatin1Char('_')) {
            canOpen = leftFlanking && (!rightFlanking || isPunctuation(before));
            canClose = rightFlanking && (!leftFlanking || isPunctuation(after));
        }
        Piece run;
        run.kind = Piece::Kind::delimiterRun;
        run.character = c.unicode();
        run.count = int(length);
        const std::size_t piece = push(run);
        const int index = int(delimiters.size());
        delimiters.push_back(Delimiter{piece, c.unicode(), int(length), canOpen, canClose, top, -1});
        if (top >= 0)
            delimiters[std::size_t(top)].next = index;
        top = index;
        return start + length;
    }

    void openBracket(QStringView text, bool image)
    {
        brackets.push_back(Bracket{pushWith(Piece::Kind::text, text), image, delimiters.size(), nextBracketSequence++});
    }

    struct InlineLink
    {
        QString destination;
        qsizetype end; // index after the closing parenthesis
    };

    std::optional<InlineLink> inlineLink(qsizetype open)
    {
        const qsizetype n = s.size();
        if (open >= n || s.at(open) != QLatin1Char('('))
            return std::nullopt;
        qsizetype i = open + 1;
        auto skipSpaces = [&] {
            while (i < n && (s.at(i) == QLatin1Char(' ') || s.at(i) == QLatin1Char('\t')))
                ++i;
        };
        skipSpaces();
        qsizetype destinationFrom = i;
        qsizetype destinationTo = i;
        if (i < n && s.at(i) == QLatin1Char('<')) {
            destinationFrom = ++i;
            // Stops at the next "<", so no two of these scans cover the same text.
            while (i < n && s.at(i) != QLatin1Char('>')) {
                if (s.at(i) == QLatin1Char('<'))
                    return std::nullopt;
                if (s.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                ++i;
            }
            if (i >= n)
                return std::nullopt;
            destinationTo = i;
            ++i;
        } else {
            if (!destinationEnds)
                destinationEnds.emplace(s);
            i = destinationEnds->end(i);
            if (i < 0)
                return std::nullopt;
            destinationTo = i;
        }
        const qsizetype afterDestination = i;
        skipSpaces();
        if (i < n && i > afterDestination && (s.at(i) == QLatin1Char('"') || s.at(i) == QLatin1Char('\'') || s.at(i) == QLatin1Char('('))) {
            const bool parenthesised = s.at(i) == QLatin1Char('(');
            const QChar closer = parenthesised ? QChar(u')') : s.at(i);
            ++i;
            while (i < n && s.at(i) != closer) {
                // A title in parentheses holds no unescaped "(": the scan stops at the next
                // title's opening instead of running to the line's end for each.
                if (parenthesised && s.at(i) == QLatin1Char('('))
                    return std::nullopt;
                if (s.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                ++i;
            }
            if (i >= n)
                return std::nullopt;
            ++i;
            skipSpaces();
        }
        if (i >= n || s.at(i) != QLatin1Char(')'))
            return std::nullopt;
        return InlineLink{unescaped(QStringView(s).sliced(destinationFrom, destinationTo - destinationFrom)), i + 1};
    }

    qsizetype closeBracket(qsizetype at)
    {
        if (brackets.empty()) {
            out.characters += s.at(at);
            return at + 1;
        }
        const Bracket opener = brackets.back();
        // No links inside links: a link made after a bracket opened turns it into text.
        const bool active = opener.image || opener.sequence >= linkBarrier;
        const std::optional<InlineLink> link = active ? inlineLink(at + 1) : std::nullopt;
        brackets.pop_back();
        if (!link) {
            joinTextAfter(opener.piece);
            out.characters += s.at(at);
            return at + 1;
        }
        flush();
        processEmphasis(opener.delimiterBottom);
        const QString href = webHref(link->destination);
        // An image shows its description only and is never loaded.
        const bool anchor = !opener.image && !href.isEmpty();
        // The bracket's piece becomes the link's start; its target goes after the text so far.
        Piece &start = out.pieces[opener.piece];
        start.kind = Piece::Kind::linkStart;
        start.anchor = anchor;
        start.from = out.characters.size();
        out.characters += href;
        start.to = textFrom = out.characters.size();
        Piece end;
        end.kind = Piece::Kind::linkEnd;
        end.anchor = anchor;
        push(end);
        if (!opener.image)
            linkBarrier = nextBracketSequence;
        return link->end;
    }

    void unlink(int index)
    {
        Delimiter &d = delimiters[std::size_t(index)];
        if (d.previous >= 0)
            delimiters[std::size_t(d.previous)].next = d.next;
        if (d.next >= 0)
            delimiters[std::size_t(d.next)].previous = d.previous;
        if (top == index)
            top = d.previous;
    }

    // Matches the delimiter runs from `bottom` up, then drops them all.
    void processEmphasis(std::size_t bottom)
    {
        const int lowest = int(bottom);
        int closer = -1;
        for (int d = top; d >= lowest; d = delimiters[std::size_t(d)].previous)
            closer = d;
        const int below = closer >= 0 ? delimiters[std::size_t(closer)].previous : top;

        // Per closer kind (character, can open, length mod 3): no opener below this index.
        std::array<int, 12> openersBottom;
        openersBottom.fill(lowest);
        while (closer >= 0) {
            Delimiter &close = delimiters[std::size_t(closer)];
            if (!close.canClose) {
                closer = close.next;
                continue;
            }
            const int key = (close.character == u'*' ? 0 : 6) + (close.canOpen ? 3 : 0) + close.originalLength % 3;
            int opener = -1;
            for (int k = close.previous; k >= openersBottom[std::size_t(key)]; k = delimiters[std::size_t(k)].previous) {
                const Delimiter &candidate = delimiters[std::size_t(k)];
                if (candidate.character != close.character || !candidate.canOpen)
                    continue;
                const bool ruleOfThree = (candidate.canClose || close.canOpen)
                    && (candidate.originalLength + close.originalLength) % 3 == 0
                    && !(candidate.originalLength % 3 == 0 && close.originalLength % 3 == 0);
                if (!ruleOfThree) {
                    opener = k;
                    break;
                }
            }
            if (opener < 0) {
                openersBottom[std::size_t(key)] = closer;
                const int next = close.next;
                if (!close.canOpen)
                    unlink(closer);
                closer = next;
                continue;
            }

            Delimiter &open = delimiters[std::size_t(opener)];
            Piece &openRun = out.pieces[open.piece];
            Piece &closeRun = out.pieces[close.piece];
            const int use = openRun.count >= 2 && closeRun.count >= 2 ? 2 : 1;
            openRun.count -= use;
            closeRun.count -= use;
            // Each match encloses the ones before it on the same runs: its start goes first,
            // its end last.
            const int tag = int(out.tags.size());
            out.tags.push_back(EmphasisTag{close.character, quint16(use), openRun.firstOpen});
            openRun.firstOpen = tag;
            out.tags.push_back(EmphasisTag{close.character, quint16(use), -1});
            if (closeRun.lastClose >= 0)
                out.tags[std::size_t(closeRun.lastClose)].next = tag + 1;
            else
                closeRun.firstClose = tag + 1;
            closeRun.lastClose = tag + 1;
            // The runs between the two are inside the emphasis and done.
            open.next = closer;
            close.previous = opener;
            if (openRun.count == 0)
                unlink(opener);
            if (closeRun.count == 0) {
                const int next = close.next;
                unlink(closer);
                closer = next;
            }
        }
        delimiters.resize(bottom);
        top = below;
        if (top >= 0)
            delimiters[std::size_t(top)].next = -1;
    }

    static QString webHref(const QString &target)
    {
        const QUrl url(target, QUrl::TolerantMode);
        if (!UrlOpener::isWebLink(url))
            return {};
        return url.toString(QUrl::FullyEncoded);
    }

    const QString &s;
    InlineContent out;
    qsizetype textFrom = 0; // the characters from here on are not in a piece yet
    std::vector<Delimiter> delimiters; // in the order met; the stack links those still open
    int top = -1;
    std::vector<Bracket> brackets;
    qsizetype nextBracketSequence = 0;
    qsizetype linkBarrier = 0; // brackets opened before the last link are no links
    std::optional<BacktickRuns> backticks;
    std::optional<DestinationEnds> destinationEnds;
};

void appendEscaped(QString &out, QStringView text)
{
    qsizetype plainFrom = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        QLatin1String entity;
        switch (text.at(i).unicode()) {
        case u'&': entity = QLatin1String("&amp;"); break;
        case u'<': entity = QLatin1String("&lt;"); break;
        case u'>': entity = QLatin1String("&gt;"); break;
        case u'"': entity = QLatin1String("&quot;"); break;
        case u'\'': entity = QLatin1String("&#39;"); break;
        default: continue;
        }
        out += text.sliced(plainFrom, i - plainFrom);
        out += entity;
        plainFrom = i + 1;
    }
    out += text.sliced(plainFrom);
}

// Writes the line in order. Emphasis past the nesting limit shows its markers as typed.
void render(const InlineContent &content, RichLine &out)
{
    std::vector<bool> asTag; // for each emphasis open here: written as a tag
    int tagDepth = 0;
    auto markers = [&](const EmphasisTag &tag) {
        const char16_t typed[2] = {tag.character, tag.character};
        out.text(QStringView(typed, tag.use));
    };
    for (const Piece &piece : content.pieces) {
        for (int t = piece.firstClose; t >= 0; t = content.tags[std::size_t(t)].next) {
            const EmphasisTag &tag = content.tags[std::size_t(t)];
            if (asTag.back()) {
                out.close();
                --tagDepth;
            } else {
                markers(tag);
            }
            asTag.pop_back();
        }
        const QStringView characters = QStringView(content.characters).sliced(piece.from, piece.to - piece.from);
        switch (piece.kind) {
        case Piece::Kind::text:
            out.text(characters);
            break;
        case Piece::Kind::code:
            out.open(QStringLiteral("<code>"), QLatin1String("</code>"));
            out.text(characters);
            out.close();
            break;
        case Piece::Kind::delimiterRun:
            out.text(QString(piece.count, QChar(piece.character)));
            break;
        case Piece::Kind::linkStart:
            if (piece.anchor) {
                QString tag = QStringLiteral("<a href=\"");
                appendEscaped(tag, characters);
                tag += QLatin1String("\">");
                out.open(std::move(tag), QLatin1String("</a>"));
            }
            break;
        case Piece::Kind::linkEnd:
            if (piece.anchor)
                out.close();
            break;
        }
        for (int t = piece.firstOpen; t >= 0; t = content.tags[std::size_t(t)].next) {
            const EmphasisTag &tag = content.tags[std::size_t(t)];
            const bool written = tagDepth < maxEmphasisNesting;
            if (written) {
                if (tag.use == 2)
                    out.open(QStringLiteral("<b>"), QLatin1String("</b>"));
                else
                    out.open(QStringLiteral("<i>"), QLatin1String("</i>"));
                ++tagDepth;
            } else {
                markers(tag);
            }
            asTag.push_back(written);
        }
    }
}

} // namespace

RichLine::RichLine(const QString &content)
{
    render(InlineParser(content).run(), *this);
}

void RichLine::open(QString tag, QLatin1String close)
{
    const int index = int(m_tags.size());
    m_tags.push_back(Tag{std::move(tag), close, m_innermost});
    m_events.push_back(Event{Event::Kind::open, index, size(), size(), m_innermost});
    m_innermost = index;
}

void RichLine::close()
{
    const int tag = m_innermost;
    m_innermost = m_tags[std::size_t(tag)].enclosing;
    if (m_events.back().kind == Event::Kind::open) {
        // Nothing inside: neither end is written. At any character, then, the tags that end
        // there close before those that start there open.
        m_events.pop_back();
        m_tags.pop_back();
        return;
    }
    m_events.push_back(Event{Event::Kind::close, tag, size(), size(), tag});
}

void RichLine::text(QStringView text)
{
    if (text.isEmpty())
        return;
    if (!m_events.empty() && m_events.back().kind == Event::Kind::text) {
        m_characters += text;
        m_events.back().to = size();
        return;
    }
    const qsizetype at = size();
    m_characters += text;
    m_events.push_back(Event{Event::Kind::text, -1, at, size(), m_innermost});
}

QString RichLine::html(qsizetype from, qsizetype to) const
{
    // The first event at or after `from`: a tag that closes at `from` belongs to the stretch
    // before, one that opens there to this one.
    const auto first = std::partition_point(m_events.begin(), m_events.end(), [from](const Event &event) {
        switch (event.kind) {
        case Event::Kind::text: return event.to <= from;
        case Event::Kind::close: return event.at <= from;
        case Event::Kind::open: return event.at < from;
        }
        return false;
    });
    std::vector<int> open; // innermost last
    for (int tag = first == m_events.end() ? m_innermost : first->enclosing; tag >= 0; tag = m_tags[std::size_t(tag)].enclosing)
        open.push_back(tag);
    std::reverse(open.begin(), open.end());

    QString html = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    for (int tag : open)
        html += m_tags[std::size_t(tag)].open;
    for (auto event = first; event != m_events.end(); ++event) {
        if (event->kind == Event::Kind::text) {
            if (event->at >= to)
                break;
            const qsizetype start = std::max(event->at, from);
            appendEscaped(html, QStringView(m_characters).sliced(start, std::min(event->to, to) - start));
        } else if (event->kind == Event::Kind::open) {
            if (event->at >= to)
                break;
            html += m_tags[std::size_t(event->tag)].open;
            open.push_back(event->tag);
        } else {
            if (event->at > to)
                break;
            html += m_tags[std::size_t(event->tag)].close;
            open.pop_back();
        }
    }
    for (auto tag = open.rbegin(); tag != open.rend(); ++tag)
        html += m_tags[std::size_t(*tag)].close;
    html += QLatin1String("</span>");
    return html;
}

QString renderInline(const QString &content)
{
    const RichLine line(content);
    return line.html(0, line.size());
}

qsizetype pieceEnd(const RichLine &line, qsizetype from, qsizetype maxCharacters)
{
    if (line.size() - from <= maxCharacters)
        return line.size();
    const QStringView room = QStringView(line.characters()).sliced(from, maxCharacters);
    const qsizetype space = room.lastIndexOf(QLatin1Char(' '));
    if (space >= 0)
        return from + space + 1; // after the last space that fits
    // A word longer than a piece, cut where the piece is full.
    qsizetype end = from + maxCharacters;
    if (maxCharacters > 1 && line.characters().at(end - 1).isHighSurrogate())
        --end;
    return end;
}

QList<RichPiece> renderPieces(const QString &content, qsizetype maxCharacters)
{
    const RichLine line(content);
    QList<RichPiece> pieces;
    qsizetype from = 0;
    do {
        const qsizetype end = pieceEnd(line, from, maxCharacters);
        pieces.append(RichPiece{line.html(from, end), end - from});
        from = end;
    } while (from < line.size());
    return pieces;
}

} // namespace MarkdownText
