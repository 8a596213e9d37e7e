// AI texts: whatever they hold, each line's rich text has only the renderer's own tags,
// properly nested, every other character escaped, and links to http and https addresses only;
// the rich text that lays the shown lines out adds nothing but its own link colour in front
// and its own layout around them.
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

void checkDocument(const MarkdownText::Document &document, const QColor &linkColor)
{
    // The link colour's style sheet first, and only there.
    const QString linkStyle = MarkdownText::linkStyle(linkColor);
    FUZZ_CHECK(document.lines.isEmpty() ? document.html.isEmpty() : document.html.startsWith(linkStyle), document.html);
    qsizetype at = document.lines.isEmpty() ? 0 : linkStyle.size();
    for (const QString &line : document.lines) {
        checkRichText(line);
        const qsizetype found = document.html.indexOf(line, at);
        FUZZ_CHECK(found >= at, document.html);
        checkLayout(QStringView(document.html).sliced(at, found - at), document.html);
        at = found + line.size();
    }
    checkLayout(QStringView(document.html).sliced(at), document.html);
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
    // What the views show, as they lay it out.
    const QList<MarkdownText::Line> shown = MarkdownText::shownLines(text);
    FUZZ_CHECK(shown.size() <= MarkdownText::maxShownLines, text);
    const QColor linkColor(10, 132, 255);
    checkDocument(MarkdownText::document(shown, QColor(255, 255, 255, 140), linkColor), linkColor);
    return 0;
}
