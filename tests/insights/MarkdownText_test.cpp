/*
 * Tests MarkdownText from plain text to layout. parse splits text into trimmed paragraph and
 * bullet lines, and renderInline turns one line's inline syntax into escaped rich text inside a
 * whitespace-keeping span. renderPieces cuts that rich text into bounded pieces that close and
 * reopen their tags, blocks groups pieces into blocks with bounded line and character counts, and
 * blockHtml lays a block out with bullet tables and paragraph divs. The helpers lines, inner and
 * shownText reduce each stage's output to values a case table can compare. Several tests feed very
 * long or deeply nested input to check that output stays whole.
 */
#include "tests/insights/QStringPrinter.h"
#include "WexloBar/insights/MarkdownText.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QSet>

namespace {

// Comparable view of a parsed line without its id, which differs on every parse and would make
// equality useless.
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

// Lets gtest print a mismatched line as kind plus quoted content instead of raw bytes.
std::ostream &operator<<(std::ostream &os, const ExpectedLine &line)
{
    return os << (line.isBullet ? "bullet \"" : "paragraph \"") << line.content.toStdString() << '"';
}

// Rich text of one line without the whitespace-keeping wrapper.
QString inner(const QString &content)
{
    // Every renderInline result must start and end with the pre-wrap span; a missing wrapper fails
    // the test here rather than producing a confusing slice.
    const QString html = MarkdownText::renderInline(content);
    const QString open = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    const QString close = QStringLiteral("</span>");
    EXPECT_TRUE(html.startsWith(open) && html.endsWith(close)) << html.toStdString();
    return html.mid(open.size(), html.size() - open.size() - close.size());
}

} // namespace

// The cases pin down the rules for bullets. Only "-" or "•" followed by a space makes a bullet,
// and one space is removed, so "-  a" keeps " a". "#", "1." and "*" lines stay paragraphs. A " - "
// after a sentence end splits the line into bullets, the first sentence included, while a trailing
// " - " with nothing after stays as typed. Blank lines vanish and every line is trimmed.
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

// "a\n- b\nc. - d" parses to four lines (a, b, c., d), each with a distinct non-null id. Parsing
// the same text twice gives different ids, so ids are fresh per parse and not derived from
// content.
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

// Emphasis needs a flanking non-space, so "** not bold**", "2 * 3 * 4" and the underscores inside
// snake_case_name stay literal. Code spans keep their content literal and drop one padding space
// on each side. A backslash escapes punctuation only, so "\q" stays. The apostrophe comes out as
// &#39; and quotes as &quot;.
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

// Only http and https survive, with scheme and host lowercased. An angle-bracketed destination may
// hold a space, which becomes %20, and a title is dropped. Balanced parentheses stay in the URL,
// and a quote in it is percent-encoded so it cannot end the href attribute. When links nest, the
// inner one wins and the outer brackets show as text.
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
    // The regex matches "<" followed by a lowercase name, so escaped input (&lt;) never matches;
    // every match is a tag the renderer emitted, and it must be one of the five allowed names.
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
        // The quote check looks for the input's attribute value surviving intact inside a real
        // attribute.
        EXPECT_FALSE(html.contains(QStringLiteral("javascript:x\""))) << html.toStdString();
    }
}

TEST(MarkdownTextRenderTest, HostileLinesRenderWhole)
{
    // Replies have no length limit and render on the GUI thread: deep nesting must not
    // recurse, and no scan may run to the line's end again for every marker.
    const auto times = [](const char *unit, qsizetype count) { return QString::fromLatin1(unit).repeated(count); };
    // Runs grow by one backtick each, so the string also holds every run length from 1 upward
    // exactly once.
    QString ticks; // runs of 1, 2, 3… backticks: none closes another
    for (int k = 1; ticks.size() < 80000; ++k)
        ticks += QString(k, QLatin1Char('`')) + QLatin1Char('a');
    const QString link = QStringLiteral("<a href=\"https://x.example/\">a</a>");
    struct Case {
        const char *what;
        QString content;
        QString html;
    };
    // Worked numbers for the nesting cases: 16 levels of "**" use 32 stars per side, leaving 35000
    // − 32 = 34968. With 35001 underscores the odd one becomes a single <i> outside 15 <b>, using
    // 1 + 30 = 31 per side and leaving 34970, so the depth cap counts both kinds together. For
    // links nested in links only the innermost becomes a link, leaving 19999 brackets on each
    // side.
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

TEST(MarkdownTextRenderTest, PiecesCloseAndReopenTheirTags)
{
    // Collects just the html of each piece so a whole split can be compared as one list.
    const auto htmlOf = [](const QList<MarkdownText::RichPiece> &pieces) {
        QStringList html;
        for (const MarkdownText::RichPiece &piece : pieces)
            html.append(piece.html);
        return html;
    };
    const QString open = QStringLiteral("<span style=\"white-space: pre-wrap\">");
    const QString close = QStringLiteral("</span>");
    const QString pair = QStringLiteral("\U0001F4CA"); // one character, two UTF-16 units
    struct Case {
        const char *what;
        QString content;
        qsizetype maxCharacters;
        QStringList pieces; // without the wrapper
    };
    // Sizes count UTF-16 units of shown text. In "**ab cd** ef" with a bound of 3, the pieces are
    // "ab ", "cd " and "ef", with bold closed and reopened. "ab" plus a surrogate pair is 4 units,
    // over 3, so the pair moves whole to the next piece. Each &lt; counts as one character, not
    // four.
    const Case cases[] = {
        {"cut after the last space that fits", "**ab cd** ef", 3, {"<b>ab </b>", "<b>cd</b> ", "ef"}},
        {"a link cut twice", "[long link text](https://x.example/)", 5,
         {"<a href=\"https://x.example/\">long </a>", "<a href=\"https://x.example/\">link </a>", "<a href=\"https://x.example/\">text</a>"}},
        {"a word that fits no piece", "abcdefgh", 3, {"abc", "def", "gh"}},
        {"a word that fits the next piece", "a bcd", 3, {"a ", "bcd"}},
        {"escapes count as one character", "<<<<", 2, {"&lt;&lt;", "&lt;&lt;"}},
        {"never half a character", "ab" + pair, 3, {"ab", pair}},
        // A code span that does not fit starts the next piece, inside the emphasis it is in.
        {"code inside emphasis", "*x `y z`*", 3, {"<i>x </i>", "<i><code>y z</code></i>"}},
        {"a tag around nothing is left out", "[](https://x.example/)ab cd", 3, {"ab ", "cd"}},
        {"a line that shows nothing", "![](https://x.example/i.png)", 3, {""}},
        {"as long as a piece", "abc", 3, {"abc"}},
    };
    for (const Case &c : cases) {
        QStringList expected;
        for (const QString &piece : c.pieces)
            expected.append(open + piece + close);
        const QList<MarkdownText::RichPiece> pieces = MarkdownText::renderPieces(c.content, c.maxCharacters);
        EXPECT_EQ(htmlOf(pieces), expected) << c.what;
        // Besides matching html, every piece's reported character count must stay within the
        // bound.
        for (const MarkdownText::RichPiece &piece : pieces)
            EXPECT_LE(piece.characters, c.maxCharacters) << c.what;
    }
    // Without a bound a line is one piece, renderInline's.
    const QString line = QStringLiteral("**Outage** see [status](https://status.example.com/) and `code`");
    // 1 << 30 acts as no bound for a line this short, and the single piece must equal
    // renderInline's output exactly.
    EXPECT_EQ(htmlOf(MarkdownText::renderPieces(line, 1 << 30)), QStringList{MarkdownText::renderInline(line)});
}

namespace {

// What a rich text shows: its characters without the tags, the entities undone.
QString shownText(QString html)
{
    // Tags are removed before entities are undone, so an escaped "&lt;b&gt;" in the text is not
    // taken for a tag.
    static const QRegularExpression tag(QStringLiteral("<[^>]*>"));
    html.remove(tag);
    html.replace(QLatin1String("&lt;"), QLatin1String("<")).replace(QLatin1String("&gt;"), QLatin1String(">"));
    html.replace(QLatin1String("&quot;"), QLatin1String("\"")).replace(QLatin1String("&#39;"), QLatin1String("'"));
    // &amp; is undone last; done first, "&amp;lt;" would turn into "<" instead of the "&lt;" the
    // text showed.
    return html.replace(QLatin1String("&amp;"), QLatin1String("&"));
}

} // namespace

TEST(MarkdownTextBlocksTest, EveryLineShowsWholeInBlocksOfBoundedSize)
{
    // Expected block counts follow from the limits. "A. - " repeated 2 × maxBlockLines plus "B"
    // parses to 2 × maxBlockLines + 1 bullets, so three blocks. Four lines of maxBlockCharacters /
    // 2 − 1 characters fit two per block, since a third would pass the character limit, giving two
    // blocks.
    const auto repeated = [](const QString &unit, int count) { return unit.repeated(count); };
    const qsizetype blockCharacters = MarkdownText::maxBlockCharacters;
    const int blockLines = int(MarkdownText::maxBlockLines);
    // Ten thousand lines alternating paragraph and bullet, each with emphasis, so the expected
    // count is the lines divided by maxBlockLines, rounded up.
    QString tenThousand;
    for (int i = 0; i < 10000; ++i)
        tenThousand += (i % 2 ? QStringLiteral("- Line %1 with **bold** text\n") : QStringLiteral("Line %1 of *the* answer\n")).arg(i);
    struct Case {
        const char *what;
        QString text;
        qsizetype blocks;
    };
    const Case cases[] = {
        {"an ordinary reply", "**Summary:** up.\nRetry. - Wait\n\nLast line", 1},
        {"as many lines as a block holds", repeated("x\n", blockLines), 1},
        {"one line more", repeated("x\n", blockLines + 1), 2},
        {"blank lines do not count", repeated("x\n\n\n", blockLines), 1},
        {"sentences split into bullets", repeated("A. - ", 2 * blockLines) + "B", 3},
        {"10,000 lines", tenThousand, (10000 + blockLines - 1) / blockLines},
        {"as many characters as a block holds", QString(blockCharacters, QLatin1Char('w')), 1},
        {"one character more", QString(blockCharacters + 1, QLatin1Char('w')), 2},
        {"a megabyte in one line", QString(1 << 20, QLatin1Char('w')), (1 << 20) / blockCharacters},
        {"a megabyte of words", repeated("word ", (1 << 20) / 5), -1},
        {"characters fill a block before lines do", repeated(QString(blockCharacters / 2 - 1, QLatin1Char('w')) + "\n", 4), 2},
    };
    for (const Case &c : cases) {
        const QList<MarkdownText::Block> blocks = MarkdownText::blocks(c.text);
        // A count of −1 skips the exact check; a megabyte of words is cut at spaces, so only the
        // invariants below apply to it.
        if (c.blocks >= 0) {
            EXPECT_EQ(blocks.size(), c.blocks) << c.what;
        }
        // Every parsed line, in order and in full, as a line and the pieces going on from it.
        QList<MarkdownText::BlockLine> shown;
        for (const MarkdownText::Block &block : blocks) {
            EXPECT_LE(block.lines.size(), blockLines) << c.what;
            qsizetype characters = 0;
            for (const MarkdownText::BlockLine &line : block.lines)
                characters += shownText(line.html).size();
            EXPECT_LE(characters, blockCharacters) << c.what;
            // A piece going on from the block before starts a block.
            for (qsizetype i = 1; i < block.lines.size(); ++i)
                EXPECT_FALSE(block.lines.at(i).continued) << c.what;
            shown.append(block.lines);
        }
        const QList<MarkdownText::Line> parsed = MarkdownText::parse(c.text);
        qsizetype at = 0;
        // Reassembles the output: each parsed line must begin a new, non-continued shown line, its
        // continued pieces are appended, and the joined shown text must equal that line's
        // renderInline shown text, so nothing is lost or duplicated across blocks.
        for (const MarkdownText::Line &line : parsed) {
            ASSERT_LT(at, shown.size()) << c.what;
            EXPECT_FALSE(shown.at(at).continued) << c.what;
            QString whole;
            do {
                EXPECT_EQ(shown.at(at).isBullet, line.isBullet) << c.what;
                whole += shownText(shown.at(at).html);
                ++at;
            } while (at < shown.size() && shown.at(at).continued);
            EXPECT_EQ(whole, shownText(MarkdownText::renderInline(line.content))) << c.what;
        }
        // Every shown line was consumed by some parsed line, so blocks added nothing beyond the
        // parse.
        EXPECT_EQ(at, shown.size()) << c.what;
    }
    // A megabyte of spaces parses to no lines, so blocks returns an empty list rather than one
    // empty block.
    EXPECT_TRUE(MarkdownText::blocks(QString(1 << 20, QLatin1Char(' '))).isEmpty());
}

TEST(MarkdownTextDocumentTest, LinesInOrderAndEachBulletRunATable)
{
    // The six lines are paragraphs a, b and d and bullets c, e and f, which form two bullet runs:
    // c alone, then e with f.
    const QList<MarkdownText::Block> blocks = MarkdownText::blocks("**a**\nb\n- c\nd\n- e\n- f");
    ASSERT_EQ(blocks.size(), 1);
    const QString html = MarkdownText::blockHtml(blocks.front(), QColor(255, 255, 255, 140), QColor(10, 132, 255));
    const char *contents[] = {"**a**", "b", "c", "d", "e", "f"};
    const QList<bool> bullets{false, false, true, false, true, true};
    const QList<MarkdownText::BlockLine> &lines = blocks.front().lines;
    ASSERT_EQ(lines.size(), 6);
    qsizetype at = 0;
    for (qsizetype i = 0; i < 6; ++i) {
        EXPECT_EQ(lines.at(i).isBullet, bullets.at(i)) << i;
        EXPECT_EQ(lines.at(i).html, MarkdownText::renderInline(QString::fromLatin1(contents[i]))) << i;
        // Each search starts where the previous line was found, so a line appearing out of order
        // fails with -1.
        at = html.indexOf(lines.at(i).html, at);
        EXPECT_GE(at, 0) << i << ": lines in order";
    }
    // Links in the given colour; a sign in the given colour per bullet line, a table per run
    // of them, a paragraph per other line; every line but the first 5 below the one before.
    EXPECT_TRUE(html.startsWith(QStringLiteral("<style>a { color:rgba(10,132,255,255); }</style>"))) << html.toStdString();
    // The counts trace the layout: three bullet signs (c, e, f), two tables (one per run), three
    // divs (a, b, d) and five top gaps, one for each line after the first, written as margin or
    // padding depending on the element.
    EXPECT_EQ(html.count(QStringLiteral("color:rgba(255,255,255,140)\">•</span>")), 3);
    EXPECT_EQ(html.count(QStringLiteral("<table ")), 2);
    EXPECT_EQ(html.count(QStringLiteral("</table>")), 2);
    EXPECT_EQ(html.count(QStringLiteral("<div")), 3);
    EXPECT_EQ(html.count(QStringLiteral("margin-top:5px")) + html.count(QStringLiteral("padding-top:5px")), 5);

    // A bullet line longer than a block: the piece going on from it keeps the text's indent,
    // its sign not drawn, and starts its block without a gap.
    const QList<MarkdownText::Block> long_ = MarkdownText::blocks("- " + QStringLiteral("word ").repeated(300));
    ASSERT_EQ(long_.size(), 2);
    const QString next = MarkdownText::blockHtml(long_.at(1), QColor(255, 255, 255, 140), QColor(10, 132, 255));
    // The continued piece keeps the bullet's indent by drawing a fully transparent sign, and none
    // of the block shows the visible sign colour or a top gap.
    EXPECT_EQ(next.count(QStringLiteral("color:rgba(0,0,0,0)\">•</span>")), 1) << next.toStdString();
    EXPECT_FALSE(next.contains(QStringLiteral("rgba(255,255,255,140)")));
    EXPECT_FALSE(next.contains(QStringLiteral("-top:5px")));
}

TEST(MarkdownTextDocumentTest, OutsideTextNeverBecomesMarkup)
{
    // Hostile lines as paragraphs and bullets: the only tags are the layout's and the
    // renderer's own.
    const QString text = QStringLiteral(
        "<table><tr><td>x</td></tr></table>\n- <div style=\"x\">y</div>\n</td></tr></table><script>alert(1)</script>\n"
        "- <span style=\"color:red\">•</span>\n\"><img src=x>\n<style>a { color:red; }</style>");
    // The allowed set adds the layout's div, table, tr and td to the renderer's tags; input text
    // that imitates them must arrive escaped.
    static const QRegularExpression tag(QStringLiteral("<(/?)([a-z]+)"));
    static const QSet<QString> allowed{"span", "b", "i", "code", "a", "div", "table", "tr", "td"};
    const QList<MarkdownText::Block> blocks = MarkdownText::blocks(text);
    ASSERT_EQ(blocks.size(), 1);
    ASSERT_EQ(blocks.front().lines.size(), 6);
    const QString html = MarkdownText::blockHtml(blocks.front(), Qt::white, Qt::blue);
    // The one style sheet is the block's own, in front of everything else.
    const QString linkStyle = MarkdownText::linkStyle(Qt::blue);
    // The style sheet is checked once and cut off before scanning, because "style" is not in the
    // allowed set and only the block's own sheet may appear.
    ASSERT_TRUE(html.startsWith(linkStyle)) << html.toStdString();
    const QString afterStyle = html.mid(linkStyle.size());
    auto it = tag.globalMatch(afterStyle);
    while (it.hasNext()) {
        const auto match = it.next();
        EXPECT_TRUE(allowed.contains(match.captured(2))) << html.toStdString();
    }
    // Without the lines' own rich text, only the layout is left: a table per bullet line here.
    QString layout = html;
    for (const MarkdownText::BlockLine &line : blocks.front().lines)
        layout.remove(line.html);
    EXPECT_EQ(layout.count(QStringLiteral("<table")), 2) << layout.toStdString();
    EXPECT_FALSE(layout.contains(QStringLiteral("<img"))) << layout.toStdString();
    EXPECT_FALSE(layout.contains(QStringLiteral("<script"))) << layout.toStdString();
}
