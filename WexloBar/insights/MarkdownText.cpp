#include "WexloBar/insights/MarkdownText.h"

#include "WexloBar/insights/SpacesAndTabs.h"
#include "WexloBar/platform/UrlOpener.h"

#include <QUrl>

#include <list>
#include <map>
#include <tuple>
#include <vector>

namespace MarkdownText {

namespace {

Line makeLine(bool isBullet, QString content)
{
    return Line{QUuid::createUuid(), isBullet, std::move(content)};
}

} // namespace

QList<Line> parse(const QString &text)
{
    QList<Line> lines;
    const QStringList rawLines = text.split(QLatin1Char('\n'));
    for (const QString &raw : rawLines) {
        const QString line = SpacesAndTabs::trimmed(raw);
        if (line.isEmpty())
            continue;
        if (line.startsWith(QLatin1String("- ")) || line.startsWith(QStringLiteral("• "))) {
            lines.append(makeLine(true, line.mid(2)));
            continue;
        }
        const QStringList parts = line.split(QStringLiteral(". - "));
        if (parts.size() > 1) {
            for (qsizetype i = 0; i < parts.size(); ++i) {
                // The separator took the sentence's full stop; give it back.
                const QString part = SpacesAndTabs::trimmed(i + 1 < parts.size() ? parts.at(i) + QLatin1Char('.') : parts.at(i));
                if (!part.isEmpty())
                    lines.append(makeLine(true, part));
            }
            continue;
        }
        lines.append(makeLine(false, line));
    }
    return lines;
}

namespace {

struct Node
{
    enum class Kind { text, code, emphasis, strong, link, image };
    Kind kind = Kind::text;
    QString text;          // text and code
    QString href;          // link: the target, empty when it is not a web link
    std::list<Node> children;
};
using Nodes = std::list<Node>;
using NodeIt = Nodes::iterator;

struct Delimiter
{
    NodeIt node;
    QChar character;
    int length;
    int originalLength;
    bool canOpen;
    bool canClose;
};

struct Bracket
{
    NodeIt node;
    bool image;
    bool active;
    std::size_t delimiterDepth; // delimiters below this one when it was seen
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

QString unescaped(const QString &text)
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

class InlineParser
{
public:
    explicit InlineParser(const QString &source) : s(source) {}

    Nodes run()
    {
        const qsizetype n = s.size();
        qsizetype i = 0;
        while (i < n) {
            const QChar c = s.at(i);
            if (c == QLatin1Char('\\') && i + 1 < n && isAsciiPunctuation(s.at(i + 1))) {
                buffer += s.at(i + 1);
                i += 2;
            } else if (c == QLatin1Char('`')) {
                i = codeSpan(i);
            } else if (c == QLatin1Char('<')) {
                i = autolink(i);
            } else if (c == QLatin1Char('*') || c == QLatin1Char('_')) {
                i = delimiterRun(i);
            } else if (c == QLatin1Char('[')) {
                openBracket(QStringLiteral("["), false);
                i += 1;
            } else if (c == QLatin1Char('!') && i + 1 < n && s.at(i + 1) == QLatin1Char('[')) {
                openBracket(QStringLiteral("!["), true);
                i += 2;
            } else if (c == QLatin1Char(']')) {
                i = closeBracket(i);
            } else {
                buffer += c;
                i += 1;
            }
        }
        flush();
        processEmphasis(0);
        return std::move(nodes);
    }

private:
    void flush()
    {
        if (buffer.isEmpty())
            return;
        nodes.push_back(Node{Node::Kind::text, buffer, {}, {}});
        buffer.clear();
    }

    NodeIt pushText(const QString &text)
    {
        flush();
        nodes.push_back(Node{Node::Kind::text, text, {}, {}});
        return std::prev(nodes.end());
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
        qsizetype search = start + ticks;
        while (search < s.size()) {
            const qsizetype found = s.indexOf(QLatin1Char('`'), search);
            if (found < 0)
                break;
            const qsizetype closing = runLength(found, QLatin1Char('`'));
            if (closing == ticks) {
                QString code = s.mid(start + ticks, found - start - ticks);
                const bool onlySpaces = code.count(QLatin1Char(' ')) == code.size();
                if (code.size() >= 2 && !onlySpaces && code.startsWith(QLatin1Char(' ')) && code.endsWith(QLatin1Char(' ')))
                    code = code.mid(1, code.size() - 2);
                flush();
                nodes.push_back(Node{Node::Kind::code, code, {}, {}});
                return found + closing;
            }
            search = found + closing;
        }
        buffer += s.mid(start, ticks); // no closing run: the backticks are text
        return start + ticks;
    }

    static bool isAutolinkTarget(const QString &target)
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
        for (const QChar c : target) {
            if (c.unicode() <= 0x20 || c == QLatin1Char('<') || c == QLatin1Char('>'))
                return false;
        }
        return true;
    }

    qsizetype autolink(qsizetype start)
    {
        const qsizetype close = s.indexOf(QLatin1Char('>'), start + 1);
        if (close > start) {
            const QString target = s.mid(start + 1, close - start - 1);
            if (isAutolinkTarget(target)) {
                flush();
                Node link{Node::Kind::link, {}, webHref(target), {}};
                link.children.push_back(Node{Node::Kind::text, target, {}, {}});
                nodes.push_back(std::move(link));
                return close + 1;
            }
        }
        buffer += s.at(start); // shown as typed, escaped on output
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
        const NodeIt node = pushText(s.mid(start, length));
        delimiters.push_back(Delimiter{node, c, int(length), int(length), canOpen, canClose});
        return start + length;
    }

    void openBracket(const QString &text, bool image)
    {
        const NodeIt node = pushText(text);
        brackets.push_back(Bracket{node, image, true, delimiters.size()});
    }

    struct InlineLink
    {
        QString destination;
        qsizetype end; // index after the closing parenthesis
    };

    std::optional<InlineLink> inlineLink(qsizetype open) const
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
        QString destination;
        if (i < n && s.at(i) == QLatin1Char('<')) {
            const qsizetype from = ++i;
            while (i < n && s.at(i) != QLatin1Char('>')) {
                if (s.at(i) == QLatin1Char('<'))
                    return std::nullopt;
                if (s.at(i) == QLatin1Char('\\') && i + 1 < n)
                    ++i;
                ++i;
            }
            if (i >= n)
                return std::nullopt;
            destination = s.mid(from, i - from);
            ++i;
        } else {
            const qsizetype from = i;
            int depth = 0;
            while (i < n) {
                const QChar c = s.at(i);
                if (c.unicode() <= 0x20)
                    break;
                if (c == QLatin1Char('\\') && i + 1 < n && isAsciiPunctuation(s.at(i + 1))) {
                    i += 2;
                    continue;
                }
                if (c == QLatin1Char('('))
                    ++depth;
                else if (c == QLatin1Char(')')) {
                    if (depth == 0)
                        break;
                    --depth;
                }
                ++i;
            }
            if (depth != 0)
                return std::nullopt;
            destination = s.mid(from, i - from);
        }
        const qsizetype afterDestination = i;
        skipSpaces();
        if (i < n && i > afterDestination && (s.at(i) == QLatin1Char('"') || s.at(i) == QLatin1Char('\'') || s.at(i) == QLatin1Char('('))) {
            const QChar closer = s.at(i) == QLatin1Char('(') ? QChar(u')') : s.at(i);
            ++i;
            while (i < n && s.at(i) != closer) {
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
        return InlineLink{unescaped(destination), i + 1};
    }

    qsizetype closeBracket(qsizetype at)
    {
        if (brackets.empty()) {
            buffer += s.at(at);
            return at + 1;
        }
        const Bracket opener = brackets.back();
        const std::optional<InlineLink> link = opener.active ? inlineLink(at + 1) : std::nullopt;
        if (!link) {
            brackets.pop_back();
            buffer += s.at(at);
            return at + 1;
        }
        flush();
        processEmphasis(opener.delimiterDepth);
        Node node{opener.image ? Node::Kind::image : Node::Kind::link, {}, webHref(link->destination), {}};
        node.children.splice(node.children.end(), nodes, std::next(opener.node), nodes.end());
        nodes.erase(opener.node);
        nodes.push_back(std::move(node));
        brackets.pop_back();
        if (!opener.image) {
            for (Bracket &earlier : brackets) // no links inside links
                if (!earlier.image)
                    earlier.active = false;
        }
        return link->end;
    }

    // Removes delimiters [from, to), keeping the search bounds pointing at the same entries.
    void eraseDelimiters(std::size_t from, std::size_t to)
    {
        if (from >= to)
            return;
        delimiters.erase(delimiters.begin() + qsizetype(from), delimiters.begin() + qsizetype(to));
        for (auto &[key, bound] : openersBottom) {
            if (bound >= to)
                bound -= to - from;
            else if (bound > from)
                bound = from;
        }
    }

    void processEmphasis(std::size_t bottom)
    {
        openersBottom.clear();
        std::size_t current = bottom;
        while (current < delimiters.size()) {
            const Delimiter &closer = delimiters[current];
            if (!closer.canClose) {
                ++current;
                continue;
            }
            const auto key = std::make_tuple(closer.character.unicode(), closer.canOpen, closer.originalLength % 3);
            std::size_t lowest = bottom;
            if (const auto found = openersBottom.find(key); found != openersBottom.end())
                lowest = std::max(lowest, found->second);

            std::optional<std::size_t> openerIndex;
            for (std::size_t k = current; k > lowest; --k) {
                const Delimiter &candidate = delimiters[k - 1];
                if (candidate.character != closer.character || !candidate.canOpen)
                    continue;
                const bool ruleOfThree = (candidate.canClose || closer.canOpen)
                    && (candidate.originalLength + closer.originalLength) % 3 == 0
                    && !(candidate.originalLength % 3 == 0 && closer.originalLength % 3 == 0);
                if (!ruleOfThree) {
                    openerIndex = k - 1;
                    break;
                }
            }
            if (!openerIndex) {
                openersBottom[key] = current;
                ++current;
                continue;
            }

            std::size_t o = *openerIndex;
            Delimiter &opener = delimiters[o];
            Delimiter &close = delimiters[current];
            const int use = opener.length >= 2 && close.length >= 2 ? 2 : 1;
            opener.length -= use;
            close.length -= use;
            opener.node->text.chop(use);
            close.node->text.chop(use);

            Node wrapped{use == 2 ? Node::Kind::strong : Node::Kind::emphasis, {}, {}, {}};
            wrapped.children.splice(wrapped.children.end(), nodes, std::next(opener.node), close.node);
            nodes.insert(close.node, std::move(wrapped));

            eraseDelimiters(o + 1, current);
            current = o + 1;
            if (delimiters[o].length == 0) {
                nodes.erase(delimiters[o].node);
                eraseDelimiters(o, o + 1);
                --current;
            }
            if (delimiters[current].length == 0) {
                nodes.erase(delimiters[current].node);
                eraseDelimiters(current, current + 1);
            }
        }
        eraseDelimiters(bottom, delimiters.size());
    }

    static QString webHref(const QString &target)
    {
        const QUrl url(target, QUrl::TolerantMode);
        if (!UrlOpener::isWebLink(url))
            return {};
        return url.toString(QUrl::FullyEncoded);
    }

    const QString &s;
    QString buffer;
    Nodes nodes;
    std::vector<Delimiter> delimiters;
    std::vector<Bracket> brackets;
    std::map<std::tuple<char16_t, bool, int>, std::size_t> openersBottom;
};

QString escaped(const QString &text)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        case u'\'': out += QLatin1String("&#39;"); break;
        default: out += c;
        }
    }
    return out;
}

void render(const Nodes &nodes, QString &out)
{
    for (const Node &node : nodes) {
        switch (node.kind) {
        case Node::Kind::text:
            out += escaped(node.text);
            break;
        case Node::Kind::code:
            out += QLatin1String("<code>") + escaped(node.text) + QLatin1String("</code>");
            break;
        case Node::Kind::emphasis:
            out += QLatin1String("<i>");
            render(node.children, out);
            out += QLatin1String("</i>");
            break;
        case Node::Kind::strong:
            out += QLatin1String("<b>");
            render(node.children, out);
            out += QLatin1String("</b>");
            break;
        case Node::Kind::link:
            if (node.href.isEmpty()) {
                render(node.children, out);
            } else {
                out += QLatin1String("<a href=\"") + escaped(node.href) + QLatin1String("\">");
                render(node.children, out);
                out += QLatin1String("</a>");
            }
            break;
        case Node::Kind::image:
            render(node.children, out); // its description only; images are never loaded
            break;
        }
    }
}

} // namespace

QString renderInline(const QString &content)
{
    QString out = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    render(InlineParser(content).run(), out);
    out += QLatin1String("</span>");
    return out;
}

} // namespace MarkdownText
