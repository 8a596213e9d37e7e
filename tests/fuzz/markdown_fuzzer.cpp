// AI texts: whatever they hold, each line's rich text has only the renderer's own tags,
// properly nested, every other character escaped, and links to http and https addresses only,
// also when a line is cut into pieces, which together show the whole line; the blocks that lay
// the lines out show every line, within their bounds, and their rich text adds nothing but its
// own link colour in front and its own layout around the lines.
#include "tests/fuzz/FuzzSupport.h"
#include "WexloBar/insights/MarkdownText.h"
#include "WexloBar/platform/UrlOpener.h"

#include <QColor>
#include <QUrl>

#include <algorithm>
#include <vector>

namespace {

const QString wrapperOpen = QStringLiteral("<span style=\"white-space: pre-wrap\">");
const QString wrapperClose = QStringLiteral("</span>");

QString unescaped(QStringView text)
{
    QString out = text.toString();
    out.replace(QLatin1String("&lt;"), QLatin1String("<"));
    out.replace(QLatin1String("&gt;"), QLatin1String(">"));
    out.replace(QLatin1String("&quot;"), QLatin1String("\""));
    out.replace(QLatin1String("&#39;"), QLatin1String("'"));
    out.replace(QLatin1String("&amp;"), QLatin1String("&"));
    return out;
}

void checkRichText(const QString &html)
{
    FUZZ_CHECK(html.startsWith(wrapperOpen) && html.endsWith(wrapperClose), html);
    const QStringView body = QStringView(html).sliced(wrapperOpen.size(), html.size() - wrapperOpen.size() - wrapperClose.size());
    static const QString tags[] = {QStringLiteral("b"), QStringLiteral("i"), QStringLiteral("code")};
    std::vector<QString> open;
    qsizetype i = 0;
    while (i < body.size()) {
        const QChar c = body.at(i);
        FUZZ_CHECK(c != QLatin1Char('>') && c != QLatin1Char('"'), html); // escaped outside tags
        if (c == QLatin1Char('&')) {
            const qsizetype end = body.indexOf(QLatin1Char(';'), i);
            FUZZ_CHECK(end > i, html);
            const QStringView entity = body.sliced(i, end - i + 1);
            FUZZ_CHECK(entity == u"&amp;" || entity == u"&lt;" || entity == u"&gt;" || entity == u"&quot;" || entity == u"&#39;", html);
            i = end + 1;
            continue;
        }
        if (c != QLatin1Char('<')) {
            ++i;
            continue;
        }
        const qsizetype close = body.indexOf(QLatin1Char('>'), i);
        FUZZ_CHECK(close > i, html);
        const QStringView tag = body.sliced(i + 1, close - i - 1);
        i = close + 1;
        if (tag.startsWith(u"a href=\"")) {
            FUZZ_CHECK(tag.endsWith(u"\"") && tag.size() > 9, html);
            const QStringView escapedHref = tag.sliced(8, tag.size() - 9);
            FUZZ_CHECK(!escapedHref.contains(QLatin1Char('"')) && !escapedHref.contains(QLatin1Char('<')), html);
            const QString href = unescaped(escapedHref);
            FUZZ_CHECK(UrlOpener::isWebLink(QUrl(href, QUrl::StrictMode)), href);
            open.push_back(QStringLiteral("a"));
            continue;
        }
        if (tag.startsWith(u"/")) {
            FUZZ_CHECK(!open.empty() && tag.sliced(1) == open.back(), html);
            open.pop_back();
            continue;
        }
        FUZZ_CHECK(std::find(std::begin(tags), std::end(tags), tag) != std::end(tags), html);
        open.push_back(tag.toString());
        FUZZ_CHECK(open.size() <= 18, html); // 16 levels of emphasis, a link and a code span
    }
    FUZZ_CHECK(open.empty(), html);
}

// Around and between the lines: only the layout's tags and the bullet sign.
void checkLayout(QStringView layout, const QString &html)
{
    static const QStringView layoutTags[] = {u"div", u"/div", u"table", u"/table", u"tr", u"/tr", u"td", u"/td", u"span", u"/span"};
    qsizetype i = 0;
    while (i < layout.size()) {
        if (layout.at(i) == QChar(0x2022)) {
            ++i;
            continue;
        }
        FUZZ_CHECK(layout.at(i) == QLatin1Char('<'), html);
        const qsizetype close = layout.indexOf(QLatin1Char('>'), i);
        FUZZ_CHECK(close > i, html);
        const QStringView tag = layout.sliced(i + 1, close - i - 1);
        FUZZ_CHECK(!tag.contains(QLatin1Char('<')), html);
        const QStringView name = tag.left(tag.indexOf(QLatin1Char(' ')) < 0 ? tag.size() : tag.indexOf(QLatin1Char(' ')));
        FUZZ_CHECK(std::find(std::begin(layoutTags), std::end(layoutTags), name) != std::end(layoutTags), html);
        i = close + 1;
    }
}

// What a rich text shows: its characters without the tags, the entities undone.
QString shownText(const QString &html)
{
    QString text;
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html.at(i) == QLatin1Char('<'))
            i = html.indexOf(QLatin1Char('>'), i);
        else
            text += html.at(i);
    }
    return unescaped(text);
}

void checkBlock(const MarkdownText::Block &block, const QColor &linkColor)
{
    const QString html = MarkdownText::blockHtml(block, QColor(255, 255, 255, 140), linkColor);
    // The link colour's style sheet first, and only there.
    const QString linkStyle = MarkdownText::linkStyle(linkColor);
    FUZZ_CHECK(html.startsWith(linkStyle), html);
    FUZZ_CHECK(!block.lines.isEmpty() && block.lines.size() <= MarkdownText::maxBlockLines, html);
    qsizetype at = linkStyle.size();
    qsizetype characters = 0;
    for (const MarkdownText::BlockLine &line : block.lines) {
        checkRichText(line.html);
        characters += shownText(line.html).size();
        const qsizetype found = html.indexOf(line.html, at);
        FUZZ_CHECK(found >= at, html);
        checkLayout(QStringView(html).sliced(at, found - at), html);
        at = found + line.html.size();
    }
    FUZZ_CHECK(characters <= MarkdownText::maxBlockCharacters, html);
    checkLayout(QStringView(html).sliced(at), html);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QString text = QString::fromUtf8(FuzzSupport::bytes(data, size));
    for (const MarkdownText::Line &line : MarkdownText::parse(text))
        checkRichText(MarkdownText::renderInline(line.content));
    // The whole text as one line, line breaks and all.
    checkRichText(MarkdownText::renderInline(text));
    // A line in pieces of a few characters: each whole, together the line.
    const qsizetype pieceSize = 2 + qsizetype(size % 7);
    for (const MarkdownText::Line &line : MarkdownText::parse(text)) {
        QString shown;
        for (const MarkdownText::RichPiece &piece : MarkdownText::renderPieces(line.content, pieceSize)) {
            checkRichText(piece.html);
            FUZZ_CHECK(piece.characters <= pieceSize, piece.html);
            shown += shownText(piece.html);
        }
        FUZZ_CHECK(shown == shownText(MarkdownText::renderInline(line.content)), line.content);
    }
    // What the views show, as they lay it out: every line, in order.
    const QColor linkColor(10, 132, 255);
    qsizetype lines = 0;
    for (const MarkdownText::Block &block : MarkdownText::blocks(text)) {
        checkBlock(block, linkColor);
        for (const MarkdownText::BlockLine &line : block.lines)
            lines += line.continued ? 0 : 1;
    }
    FUZZ_CHECK(lines == MarkdownText::parse(text).size(), text);
    return 0;
}
