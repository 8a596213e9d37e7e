#include "tests/insights/QStringPrinter.h"
#include "WexloBar/insights/MarkdownText.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

struct ExpectedLine {
    bool isBullet;
    QString content;
    bool operator==(const ExpectedLine &) const = default;
};

std::vector<ExpectedLine> lines(const QString &text)
{
    std::vector<ExpectedLine> out;
    for (const MarkdownText::Line &line : MarkdownText::parse(text))
        out.push_back({line.isBullet, line.content});
    return out;
}

std::ostream &operator<<(std::ostream &os, const ExpectedLine &line)
{
    return os << (line.isBullet ? "bullet \"" : "paragraph \"") << line.content.toStdString() << '"';
}

// Rich text of one line without the whitespace-keeping wrapper.
QString inner(const QString &content)
{
    const QString html = MarkdownText::renderInline(content);
    const QString open = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    const QString close = QStringLiteral("</span>");
    EXPECT_TRUE(html.startsWith(open) && html.endsWith(close)) << html.toStdString();
    return html.mid(open.size(), html.size() - open.size() - close.size());
}

} // namespace

TEST(MarkdownTextParseTest, LinesAndBullets)
{
    struct Case {
        QString text;
        std::vector<ExpectedLine> lines;
    };
    const Case cases[] = {
        {"", {}},
        {" \t\n\n  \t \n", {}},
        {"- a\n- b", {{true, "a"}, {true, "b"}}},
        {"• a", {{true, "a"}}},
        {"-a", {{false, "-a"}}},
        {"-  a", {{true, " a"}}},
        {"Latency is up. - Retry later. - Check status", {{true, "Latency is up."}, {true, "Retry later."}, {true, "Check status"}}},
        {"Done. - ", {{false, "Done. -"}}},
        {"First\n\n  Second  ", {{false, "First"}, {false, "Second"}}},
        {"\t- indented bullet", {{true, "indented bullet"}}},
        {"A. - . - B", {{true, "A."}, {true, "."}, {true, "B"}}},
        {". - x", {{true, "."}, {true, "x"}}},
        {"# Title", {{false, "# Title"}}},
        {"1. x", {{false, "1. x"}}},
        {"*  star", {{false, "*  star"}}},
        // No-break spaces are spaces; a carriage return is a line break, kept in the line.
        {QStringLiteral("\u00A0text\u00A0"), {{false, "text"}}},
        {"a\r\nb", {{false, "a\r"}, {false, "b"}}},
    };
    for (const Case &c : cases)
        EXPECT_EQ(lines(c.text), c.lines) << c.text.toStdString();
}

TEST(MarkdownTextParseTest, EveryLineHasItsOwnIdentity)
{
    const auto parsed = MarkdownText::parse("a\n- b\nc. - d");
    QSet<QUuid> ids;
    for (const auto &line : parsed)
        ids.insert(line.id);
    EXPECT_EQ(ids.size(), parsed.size());
    EXPECT_FALSE(ids.contains(QUuid()));
    EXPECT_NE(MarkdownText::parse("a").front().id, MarkdownText::parse("a").front().id);
}

TEST(MarkdownTextRenderTest, InlineSyntaxOnly)
{
    struct Case {
        QString content;
        QString html;
    };
    const Case cases[] = {
        {"**Outage** ahead", "<b>Outage</b> ahead"},
        {"__Outage__ ahead", "<b>Outage</b> ahead"},
        {"an *emphasised* word", "an <i>emphasised</i> word"},
        {"an _emphasised_ word", "an <i>emphasised</i> word"},
        {"***both***", "<i><b>both</b></i>"},
        {"**bold *and italic***", "<b>bold <i>and italic</i></b>"},
        {"*a **b** c*", "<i>a <b>b</b> c</i>"},
        {"use `kubectl get *pods*`", "use <code>kubectl get *pods*</code>"},
        {"``a ` b``", "<code>a ` b</code>"},
        {"` padded `", "<code>padded</code>"},
        {"`unclosed", "`unclosed"},
        {"snake_case_name stays", "snake_case_name stays"},
        {"2 * 3 * 4", "2 * 3 * 4"},
        {"** not bold**", "** not bold**"},
        {"*unclosed", "*unclosed"},
        {"\\*literal\\*", "*literal*"},
        {"a \\q b", "a \\q b"},
        // Block syntax shows as typed.
        {"# Title", "# Title"},
        {"1. x", "1. x"},
        {"> quoted", "&gt; quoted"},
        {"---", "---"},
        // HTML and entities show as typed, escaped.
        {"<img src=\"http://127.0.0.1/x.png\">", "&lt;img src=&quot;http://127.0.0.1/x.png&quot;&gt;"},
        {"<b>bold?</b> &amp; 'quote'", "&lt;b&gt;bold?&lt;/b&gt; &amp;amp; &#39;quote&#39;"},
        {"a < b > c & d", "a &lt; b &gt; c &amp; d"},
        // Runs of spaces are kept (the wrapper preserves them).
        {"two  spaces", "two  spaces"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(inner(c.content), c.html) << c.content.toStdString();
}

TEST(MarkdownTextRenderTest, LinksKeepOnlyWebTargets)
{
    struct Case {
        QString content;
        QString html;
    };
    const Case cases[] = {
        {"see [the status page](https://status.example.com/incidents/1)",
         "see <a href=\"https://status.example.com/incidents/1\">the status page</a>"},
        {"[**bold** link](http://example.com/a?b=1&c=2)", "<a href=\"http://example.com/a?b=1&amp;c=2\"><b>bold</b> link</a>"},
        {"[t](<https://example.com/a b>)", "<a href=\"https://example.com/a%20b\">t</a>"},
        {"[t](https://example.com/x \"title\")", "<a href=\"https://example.com/x\">t</a>"},
        {"[wiki](https://en.example.org/Foo_(bar))", "<a href=\"https://en.example.org/Foo_(bar)\">wiki</a>"},
        {"<https://example.com/auto>", "<a href=\"https://example.com/auto\">https://example.com/auto</a>"},
        {"[x](HTTPS://Example.com/)", "<a href=\"https://example.com/\">x</a>"},
        // Other schemes keep their text and lose the link.
        {"[click](javascript:alert(1))", "click"},
        {"[click](JavaScript:alert(document.cookie))", "click"},
        {"<javascript:alert(1)>", "javascript:alert(1)"},
        {"[mail](mailto:a@example.com)", "mail"},
        {"[file](file:///etc/passwd)", "file"},
        {"[rel](/relative/path)", "rel"},
        {"[noscheme](example.com)", "noscheme"},
        {"[q](https://x.example/\"onmouseover=\"alert(1))", "<a href=\"https://x.example/%22onmouseover=%22alert(1)\">q</a>"},
        // Images are never loaded: only their description shows.
        {"![diagram](https://example.com/d.png) here", "diagram here"},
        // Not links.
        {"[not a link]", "[not a link]"},
        {"[ref][1]", "[ref][1]"},
        {"[a](b c d)", "[a](b c d)"},
        {"[outer [inner](https://a.example/) text](https://b.example/)",
         "[outer <a href=\"https://a.example/\">inner</a> text](https://b.example/)"},
        {"*[em link](https://a.example/)*", "<i><a href=\"https://a.example/\">em link</a></i>"},
        {"[*a](https://a.example/)*", "<a href=\"https://a.example/\">*a</a>*"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(inner(c.content), c.html) << c.content.toStdString();
}

TEST(MarkdownTextRenderTest, OutsideTextNeverBecomesMarkup)
{
    // Whatever the text, the only tags in the output are the renderer's own.
    const QString hostile[] = {
        "<script>alert(1)</script>", "<a href=\"javascript:x\">x</a>", "<img src=x onerror=alert(1)>",
        "`<b>`", "**<i>**", "[<img src=x>](https://a.example/)", "<style>*{}</style>",
    };
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-z]+)"));
    static const QSet<QString> allowed{"span", "b", "i", "code", "a"};
    for (const QString &text : hostile) {
        const QString html = MarkdownText::renderInline(text);
        auto it = tag.globalMatch(html);
        while (it.hasNext()) {
            const auto match = it.next();
            EXPECT_TRUE(allowed.contains(match.captured(2))) << html.toStdString();
        }
        EXPECT_FALSE(html.contains(QStringLiteral("<img"))) << html.toStdString();
        EXPECT_FALSE(html.contains(QStringLiteral("javascript:x\""))) << html.toStdString();
    }
}

TEST(MarkdownTextRenderTest, HostileLinesRenderWhole)
{
    // Replies have no length limit and render on the GUI thread: deep nesting must not
    // recurse, and no scan may run to the line's end again for every marker.
    const auto times = [](const char *unit, qsizetype count) { return QString::fromLatin1(unit).repeated(count); };
    QString ticks; // runs of 1, 2, 3… backticks: none closes another
    for (int k = 1; ticks.size() < 80000; ++k)
        ticks += QString(k, QLatin1Char('`')) + QLatin1Char('a');
    const QString link = QStringLiteral("<a href=\"https://x.example/\">a</a>");
    struct Case {
        const char *what;
        QString content;
        QString html;
    };
    const Case cases[] = {
        // 17 500 levels of strong emphasis: 16 become tags, the deeper markers show as typed.
        {"nested strong emphasis", times("*", 35000) + "a" + times("*", 35000),
         times("<b>", 16) + times("*", 34968) + "a" + times("*", 34968) + times("</b>", 16)},
        {"nested emphasis", times("_", 35001) + "a" + times("_", 35001),
         times("<i>", 1) + times("<b>", 15) + times("_", 34970) + "a" + times("_", 34970) + times("</b>", 15) + "</i>"},
        {"many short emphases", times("*a* ", 20000), times("<i>a</i> ", 20000)},
        {"unclosed link destinations", times("[](( ", 16000), times("[](( ", 16000)},
        {"unclosed destinations without spaces", times("[]((", 20000), times("[]((", 20000)},
        {"unclosed parenthesised titles", times("[](x (", 14000), times("[](x (", 14000)},
        {"emphasis in unclosed destinations", times("[*a](", 16000), times("[*a](", 16000)},
        {"unclosed autolinks", times("<", 80000), times("&lt;", 80000)},
        {"unmatched backtick runs", ticks, ticks},
        {"links after many open brackets", times("[", 40000) + times("[a](https://x.example/)", 2000),
         times("[", 40000) + link.repeated(2000)},
        {"links nested in links", times("[", 20000) + "a" + times("](https://x.example/)", 20000),
         times("[", 19999) + link + times("](https://x.example/)", 19999)},
        {"images nested in images", times("![", 20000) + "a" + times("](https://x.example/)", 20000), "a"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(inner(c.content), c.html) << c.what;
}

TEST(MarkdownTextShownTest, AnOutsizedTextShowsItsFirstPart)
{
    const auto repeated = [](const QString &unit, int count) { return unit.repeated(count); };
    const QString pair = QStringLiteral("\U0001F4CA"); // one character, two UTF-16 units
    const QString ordinary = QStringLiteral("**Summary:** up.\nRetry. - Wait\n\nLast line");
    const int lineCap = int(MarkdownText::maxShownLines);
    const qsizetype characterCap = MarkdownText::maxShownCharacters;
    struct Case {
        const char *what;
        QString text;
        qsizetype lines;
        QString last; // the last line's content
    };
    const Case cases[] = {
        {"an ordinary reply", ordinary, 4, "Last line"},
        {"as many lines as are shown", repeated("x\n", lineCap), lineCap, "x"},
        {"one line more", repeated("x\n", lineCap + 1), lineCap, "x…"},
        {"blank lines do not count", repeated("x\n\n\n", lineCap), lineCap, "x"},
        {"sentences split into more bullets", repeated("A. - ", 2 * lineCap) + "B", lineCap, "A.…"},
        {"as many characters as are shown", QString(characterCap, QLatin1Char('w')), 1, QString(characterCap, QLatin1Char('w'))},
        {"one character more", QString(characterCap + 1, QLatin1Char('w')), 1, QString(characterCap, QLatin1Char('w')) + "…"},
        {"a megabyte", QString(1 << 20, QLatin1Char('w')), 1, QString(characterCap, QLatin1Char('w')) + "…"},
        // The cut never leaves half a character.
        {"a pair across the limit", QString(characterCap - 1, QLatin1Char('w')) + pair, 1, QString(characterCap - 1, QLatin1Char('w')) + "…"},
    };
    for (const Case &c : cases) {
        const QList<MarkdownText::Line> shown = MarkdownText::shownLines(c.text);
        EXPECT_EQ(shown.size(), c.lines) << c.what;
        ASSERT_FALSE(shown.isEmpty()) << c.what;
        EXPECT_EQ(shown.last().content, c.last) << c.what;
    }
    // What fits is shown as parsed.
    const auto parsed = MarkdownText::parse(ordinary);
    const auto shown = MarkdownText::shownLines(ordinary);
    ASSERT_EQ(shown.size(), parsed.size());
    for (qsizetype i = 0; i < parsed.size(); ++i) {
        EXPECT_EQ(shown.at(i).isBullet, parsed.at(i).isBullet) << i;
        EXPECT_EQ(shown.at(i).content, parsed.at(i).content) << i;
    }
    EXPECT_TRUE(MarkdownText::shownLines(QString(1 << 20, QLatin1Char(' '))).isEmpty());
}

TEST(MarkdownTextDocumentTest, LinesInOrderAndEachBulletRunATable)
{
    const MarkdownText::Document document =
        MarkdownText::document(MarkdownText::parse("**a**\nb\n- c\nd\n- e\n- f"), QColor(255, 255, 255, 140), QColor(10, 132, 255));
    const char *contents[] = {"**a**", "b", "c", "d", "e", "f"};
    const QList<bool> bullets{false, false, true, false, true, true};
    EXPECT_EQ(document.isBullet, bullets);
    ASSERT_EQ(document.lines.size(), 6);
    qsizetype at = 0;
    for (qsizetype i = 0; i < 6; ++i) {
        EXPECT_EQ(document.lines.at(i), MarkdownText::renderInline(QString::fromLatin1(contents[i]))) << i;
        at = document.html.indexOf(document.lines.at(i), at);
        EXPECT_GE(at, 0) << i << ": lines in order";
    }
    // Links in the given colour; a sign in the given colour per bullet line, a table per run
    // of them, a paragraph per other line; every line but the first 5 below the one before.
    EXPECT_TRUE(document.html.startsWith(QStringLiteral("<style>a { color:rgba(10,132,255,255); }</style>"))) << document.html.toStdString();
    EXPECT_EQ(document.html.count(QStringLiteral("color:rgba(255,255,255,140)\">•</span>")), 3);
    EXPECT_EQ(document.html.count(QStringLiteral("<table ")), 2);
    EXPECT_EQ(document.html.count(QStringLiteral("</table>")), 2);
    EXPECT_EQ(document.html.count(QStringLiteral("<div")), 3);
    EXPECT_EQ(document.html.count(QStringLiteral("margin-top:5px")) + document.html.count(QStringLiteral("padding-top:5px")), 5);

    const MarkdownText::Document empty = MarkdownText::document({}, Qt::white, Qt::blue);
    EXPECT_TRUE(empty.lines.isEmpty());
    EXPECT_TRUE(empty.html.isEmpty());
}

TEST(MarkdownTextDocumentTest, OutsideTextNeverBecomesMarkup)
{
    // Hostile lines as paragraphs and bullets: the only tags are the layout's and the
    // renderer's own.
    const QString text = QStringLiteral(
        "<table><tr><td>x</td></tr></table>\n- <div style=\"x\">y</div>\n</td></tr></table><script>alert(1)</script>\n"
        "- <span style=\"color:red\">•</span>\n\"><img src=x>\n<style>a { color:red; }</style>");
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-z]+)"));
    static const QSet<QString> allowed{"span", "b", "i", "code", "a", "div", "table", "tr", "td"};
    const MarkdownText::Document document = MarkdownText::document(MarkdownText::parse(text), Qt::white, Qt::blue);
    ASSERT_EQ(document.lines.size(), 6);
    // The one style sheet is the document's own, in front of everything else.
    const QString linkStyle = MarkdownText::linkStyle(Qt::blue);
    ASSERT_TRUE(document.html.startsWith(linkStyle)) << document.html.toStdString();
    const QString afterStyle = document.html.mid(linkStyle.size());
    auto it = tag.globalMatch(afterStyle);
    while (it.hasNext()) {
        const auto match = it.next();
        EXPECT_TRUE(allowed.contains(match.captured(2))) << document.html.toStdString();
    }
    // Without the lines' own rich text, only the layout is left: a table per bullet line here.
    QString layout = document.html;
    for (const QString &line : document.lines)
        layout.remove(line);
    EXPECT_EQ(layout.count(QStringLiteral("<table")), 2) << layout.toStdString();
    EXPECT_FALSE(layout.contains(QStringLiteral("<img"))) << layout.toStdString();
    EXPECT_FALSE(layout.contains(QStringLiteral("<script"))) << layout.toStdString();
}
