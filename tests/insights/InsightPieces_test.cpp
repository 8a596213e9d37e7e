#include "tests/insights/DrawnLinks.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/QmlTestHarness.h"
#include "tests/support/ShownItems.h"
#include "WexloBar/insights/DigestPageContent.h"
#include "WexloBar/insights/MarkdownText.h"
#include "WexloBar/insights/PulsePageContent.h"
#include "WexloBar/platform/UrlOpener.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QFontMetricsF>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTimeZone>

#include <algorithm>
#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

const QString insights = QStringLiteral("WexloBar.Insights");

QDateTime utc(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2025, 1, 6), QTime(h, m, s, ms), QTimeZone::utc());
}

// How far right the ink of each drawn line of a text item reaches from its left edge, top to
// bottom, in the grab's pixels: a drawn line is a band of pixel rows with ink (text is drawn
// light, and links bright blue, on the dark materials) between rows without.
QList<int> drawnLineEnds(const QImage &grab, const QQuickItem *text)
{
    const qreal ratio = grab.devicePixelRatio();
    const QRectF scene = text->mapRectToScene(QRectF(0, 0, text->width(), text->height()));
    const QRect area = QRectF(scene.topLeft() * ratio, scene.size() * ratio).toAlignedRect().intersected(grab.rect());
    QList<int> ends;
    int end = -1; // of the band being read; -1 between bands
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int right = -1;
        for (int x = area.left(); x <= area.right(); ++x) {
            const QRgb pixel = grab.pixel(x, y);
            if (std::max({qRed(pixel), qGreen(pixel), qBlue(pixel)}) > 150)
                right = x;
        }
        if (right >= 0) {
            end = std::max(end, right - area.left());
        } else if (end >= 0) {
            ends.append(end);
            end = -1;
        }
    }
    if (end >= 0)
        ends.append(end);
    return ends;
}

class InsightPiecesTest : public ViewTest
{
protected:
    void TearDown() override
    {
        UrlOpener::setCurrent(nullptr);
        ViewTest::TearDown();
    }

    // The rich texts of the MarkdownTexts shown, top to bottom.
    QList<QQuickItem *> markdownDocuments() const
    {
        QList<QQuickItem *> documents;
        collect(harness->rootItem(), documents);
        std::stable_sort(documents.begin(), documents.end(),
                         [](QQuickItem *a, QQuickItem *b) { return a->mapToScene(QPointF()).y() < b->mapToScene(QPointF()).y(); });
        return documents;
    }

    struct ShownLine {
        bool isBullet;
        QString html;
    };
    // Every line shown, in order.
    QList<ShownLine> markdownLines() const
    {
        QList<ShownLine> lines;
        for (QQuickItem *document : markdownDocuments()) {
            for (const QVariant &line : document->property("lines").toList()) {
                const QVariantMap map = line.toMap();
                lines.append({map.value("isBullet").toBool(), map.value("html").toString()});
            }
        }
        return lines;
    }

    static void collect(QQuickItem *item, QList<QQuickItem *> &into)
    {
        if (!item)
            return;
        if (item->objectName() == QLatin1String("markdownDocument") && item->isVisible())
            into.append(item);
        for (QQuickItem *child : item->childItems())
            collect(child, into);
    }
};

} // namespace

TEST_F(InsightPiecesTest, LoaderAnimatesUnderItsText)
{
    QQuickItem *loader = harness->loadView(insights, QStringLiteral("PulseLoader"), {}, QSize(340, 220));
    ASSERT_NE(loader, nullptr);
    EXPECT_TRUE(loader->property("isAnimating").toBool());
    EXPECT_EQ(harness->text(QStringLiteral("loaderText")), QStringLiteral("Analyzing incident patterns..."));
    harness->settle(200ms);
}

TEST_F(InsightPiecesTest, CountdownStartsFromTheClock)
{
    TestClock &clock = useTestClock(utc(12, 47, 26));
    struct Case {
        QDateTime now;
        QString text;
    };
    const Case cases[] = {
        {utc(12, 47, 26), "Resets in 12:34"},
        {utc(12, 14, 59, 500), "Resets in 0:00"},
        {utc(12, 15, 0, 0), "Resets in 15:00"},
    };
    for (const Case &c : cases) {
        clock.setNow(c.now);
        ASSERT_NE(harness->loadView(insights, QStringLiteral("CoolingDownCard"), {}, QSize(340, 200)), nullptr);
        EXPECT_EQ(harness->text(QStringLiteral("countdown")), c.text);
    }
}

TEST_F(InsightPiecesTest, CountdownIsRecomputedEverySecond)
{
    TestClock &clock = useTestClock(utc(12, 14, 59, 500));
    ASSERT_NE(harness->loadView(insights, QStringLiteral("CoolingDownCard"), {}, QSize(340, 200)), nullptr);
    EXPECT_EQ(harness->text(QStringLiteral("countdown")), QStringLiteral("Resets in 0:00"));
    // The boundary passes: the next tick counts the next quarter hour.
    clock.setNow(utc(12, 15, 0, 800));
    ASSERT_TRUE(waitUntil([&] { return harness->text(QStringLiteral("countdown")) == QLatin1String("Resets in 14:59"); }, 2s));
}

TEST_F(InsightPiecesTest, CountdownRestsWhileHiddenAndIsRightWhenShown)
{
    TestClock &clock = useTestClock(utc(12, 47, 26));
    ASSERT_NE(harness->loadView(insights, QStringLiteral("CoolingDownCard"), {}, QSize(340, 200)), nullptr);
    EXPECT_EQ(harness->text(QStringLiteral("countdown")), QStringLiteral("Resets in 12:34"));
    harness->window()->hide();
    harness->settle();
    clock.setNow(utc(12, 50, 0));
    harness->settle(1500ms);
    EXPECT_EQ(harness->text(QStringLiteral("countdown")), QStringLiteral("Resets in 12:34"));
    harness->window()->show();
    harness->settle();
    EXPECT_EQ(harness->text(QStringLiteral("countdown")), QStringLiteral("Resets in 10:00"));
}

TEST_F(InsightPiecesTest, MarkdownShowsBulletsAndInlineFormatting)
{
    const QString text = QStringLiteral("**Outage** ahead\n# Title\n- first\n1. x\nLatency is up. - Retry later.");
    QQuickItem *root = harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", text}, {"width", 300}}, QSize(300, 200));
    ASSERT_NE(root, nullptr);
    EXPECT_TRUE(root->property("appeared").toBool());

    const auto lines = markdownLines();
    ASSERT_EQ(lines.size(), 6);
    const bool bullets[] = {false, false, true, false, true, true};
    const char *html[] = {"<b>Outage</b> ahead", "# Title", "first", "1. x", "Latency is up.", "Retry later."};
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(lines[i].isBullet, bullets[i]) << i;
        EXPECT_TRUE(lines[i].html.contains(QLatin1String(html[i]))) << lines[i].html.toStdString();
    }
    // All lines are one rich text, in order, each bullet run one table; the lines stack
    // downwards 5 apart.
    const auto documents = markdownDocuments();
    ASSERT_EQ(documents.size(), 1);
    EXPECT_EQ(documents[0]->property("textFormat").toInt(), 1 /* Text.RichText */);
    const QString documentHtml = documents[0]->property("text").toString();
    qsizetype at = 0;
    for (const ShownLine &line : lines) {
        at = documentHtml.indexOf(line.html, at);
        EXPECT_GE(at, 0) << line.html.toStdString();
    }
    EXPECT_EQ(documentHtml.count(QLatin1String("<table")), 2);
    const qreal sixLines = documents[0]->implicitHeight();
    harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", "x"}, {"width", 300}}, QSize(300, 50));
    const qreal oneLine = markdownDocuments().value(0)->implicitHeight();
    EXPECT_GT(oneLine, 10);
    EXPECT_NEAR(sixLines, 6 * oneLine + 5 * 5, 1.5);

    // Runs of spaces inside a line are kept.
    harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", "a b"}, {"width", 300}}, QSize(300, 50));
    ASSERT_EQ(markdownDocuments().size(), 1);
    const qreal single = markdownDocuments().front()->implicitWidth();
    harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", "a      b"}, {"width", 300}}, QSize(300, 50));
    ASSERT_EQ(markdownDocuments().size(), 1);
    EXPECT_GT(markdownDocuments().front()->implicitWidth(), single + 10);

    // Nothing shows, and nothing takes room, for an empty or blank text.
    QQuickItem *blank = harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", " \t\n \n"}, {"width", 300}}, QSize(300, 50));
    ASSERT_NE(blank, nullptr);
    EXPECT_TRUE(markdownDocuments().isEmpty());
    EXPECT_TRUE(markdownLines().isEmpty());
    EXPECT_EQ(blank->implicitHeight(), 0);
}

TEST_F(InsightPiecesTest, MarkdownSnapshotOfAnOrdinaryReply)
{
    // Paragraphs and bullets, some wrapped, a wrapped bullet line going on under its text.
    const QString text = QStringLiteral(
        "**Summary:** Elevated error rates on the *EU* API since 14:05 UTC.\n"
        "A second paragraph line that is long enough to wrap over two lines here.\n"
        "- Requests to `/v1/charges` fail with 502 about 8% of the time. - Retries mostly succeed.\n"
        "- The provider's [status page](https://status.example.com/incidents/42) calls it *identified*, and the wrap goes under the text.\n"
        "Similar incidents resolved within **2 hours**.\n"
        "- Last bullet");
    ASSERT_NE(harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", text}, {"width", 280}}, QSize(280, 240)), nullptr);
    harness->settle(400ms);
    EXPECT_EQ(markdownLines().size(), 6);
    harness->saveSnapshot(QStringLiteral("markdown-ordinary"));
}

TEST_F(InsightPiecesTest, MarkdownShowsEveryLineOfAnOutsizedTextLayingOutOnlyWhatIsNearItsView)
{
    QString manyLines;
    for (int i = 0; i < 10000; ++i)
        manyLines += (i % 2 ? QStringLiteral("- Line %1\n") : QStringLiteral("Line %1\n")).arg(i);
    struct Case {
        const char *what;
        QString text;
        QString firstLineStart;
        QString lastLineEnd;
    };
    const Case cases[] = {
        {"10,000 lines", manyLines, QStringLiteral(">Line 0<"), QStringLiteral(">Line 9999")},
        // 1,024 pieces of 1,024 characters.
        {"a megabyte in one line", QString(1 << 20, QLatin1Char('w')), QStringLiteral(">www"),
         QStringLiteral(">") + QString(int(MarkdownText::maxBlockCharacters), QLatin1Char('w'))},
    };
    for (const Case &c : cases) {
        QQuickItem *view = harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", c.text}, {"width", 300}}, QSize(300, 400));
        ASSERT_NE(view, nullptr) << c.what;
        // A text this long is prepared off the GUI thread.
        ASSERT_TRUE(waitUntil([&] { return !markdownLines().isEmpty(); })) << c.what;
        harness->settle();
        EXPECT_TRUE(markdownLines().first().html.contains(c.firstLineStart)) << c.what;
        EXPECT_LT(markdownDocuments().size(), 40) << c.what;

        QMetaObject::invokeMethod(view, "positionViewAtEnd");
        harness->settle(100ms);
        const auto lines = markdownLines();
        ASSERT_FALSE(lines.isEmpty()) << c.what;
        EXPECT_TRUE(lines.last().html.endsWith(c.lastLineEnd + "</span>")) << c.what;
        EXPECT_FALSE(lines.last().html.contains(QStringLiteral("…"))) << c.what;
        EXPECT_LT(markdownDocuments().size(), 40) << c.what;
    }
}

TEST_F(InsightPiecesTest, MarkdownShowsADeeplyNestedReplyWithItsMarkers)
{
    // 2 000 levels of emphasis in one 8 KB line: the rich text handed to the view keeps its
    // tags to a nesting the text engine lays out at once, and every marker still shows, over
    // the pieces the line is laid out in.
    const QString text = QString(4000, QLatin1Char('*')) + QLatin1Char('a') + QString(4000, QLatin1Char('*'));
    QQuickItem *view = harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", text}, {"width", 300}}, QSize(300, 200));
    ASSERT_NE(view, nullptr);
    const auto *model = view->property("model").value<QAbstractItemModel *>();
    ASSERT_NE(model, nullptr);
    const int html = model->roleNames().key("html");
    // A line this long is cut where it wraps off the GUI thread: pieces of at most a block each.
    ASSERT_TRUE(waitUntil([&] { return model->rowCount() > 0; }));
    ASSERT_GE(model->rowCount(), 8);
    qsizetype markers = 0;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QString block = model->data(model->index(row, 0), html).toString();
        EXPECT_EQ(block.count(QLatin1String("<b>")), 16) << row;
        markers += block.count(QLatin1Char('*'));
    }
    EXPECT_EQ(markers, 2 * 3968);
    const auto documents = markdownDocuments();
    ASSERT_FALSE(documents.isEmpty());
    EXPECT_GT(documents[0]->implicitHeight(), 100); // the asterisks wrap over many lines
}

TEST_F(InsightPiecesTest, MarkdownLoadsNoImagesAndOpensOnlyWebLinks)
{
    HttpTestServer server;
    HttpTestServer::Reply gif;
    gif.body = "GIF89a";
    gif.contentType = "image/gif";
    server.setFallback(gif);
    RecordingUrlOpener opener;
    UrlOpener::setCurrent(&opener);

    const QString image = QStringLiteral("<img src=\"%1\"> ![pic](%1)").arg(server.url(QStringLiteral("/x.gif")));
    const QString text = QStringLiteral("[status](https://status.example.com/i/1) page\n[bad](javascript:alert(1)) link\n") + image;
    ASSERT_NE(harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", text}, {"width", 300}}, QSize(300, 120)), nullptr);
    harness->settle(200ms);
    EXPECT_EQ(server.requestCount(), 0u);

    const auto lines = markdownLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_FALSE(lines[1].html.contains(QLatin1String("javascript")));
    EXPECT_TRUE(lines[2].html.contains(QLatin1String("&lt;img")));

    // A click on the link opens it; the same click on the refused one opens nothing. The
    // three lines are one text, 5 apart.
    const auto documents = markdownDocuments();
    ASSERT_EQ(documents.size(), 1);
    const qreal lineHeight = (documents[0]->height() - 2 * 5) / 3;
    harness->click(documents[0], Qt::LeftButton, QPointF(6, lineHeight / 2));
    harness->click(documents[0], Qt::LeftButton, QPointF(6, lineHeight + 5 + lineHeight / 2));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.front(), QUrl(QStringLiteral("https://status.example.com/i/1")));
}

TEST_F(InsightPiecesTest, MarkdownDrawsEveryLinkInTheThemesLinkColour)
{
    struct Case {
        const char *what;
        QString text;
    };
    const Case cases[] = {
        {"a link in a paragraph", QStringLiteral("See the [status](https://status.example.com/) page")},
        {"an autolink", QStringLiteral("<https://status.example.com/i/1>")},
        {"a strong link in a bullet", QStringLiteral("- **[Retry](https://status.example.com/)** later")},
        {"an emphasised link in split sentences", QStringLiteral("Latency is up. - Check *[status](https://status.example.com/)* first.")},
    };
    for (const Case &c : cases) {
        ASSERT_NE(harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", c.text}, {"width", 300}}, QSize(300, 80)), nullptr)
            << c.what;
        harness->settle(400ms); // the fade-in
        const auto documents = markdownDocuments();
        ASSERT_EQ(documents.size(), 1) << c.what;
        const DrawnLinks drawn = drawnLinks(harness->grab(), documents.front());
        EXPECT_GT(drawn.themed, 10) << c.what;
        EXPECT_EQ(drawn.unstyled, 0) << c.what;
    }
}

TEST_F(InsightPiecesTest, SectionTitlesAreUpperCaseAboveTheirTexts)
{
    PulsePageContent content;
    content.setResult(PulseResult{QStringLiteral("S"), QStringLiteral("A"), QStringLiteral("About *2 hours*"), QString()});
    QQuickItem *page = harness->loadView(insights, QStringLiteral("InsightPage"), {{"model", QVariant::fromValue<QObject *>(content.rows())}},
                                         QSize(300, 400));
    ASSERT_NE(page, nullptr);
    harness->settle(400ms);
    qreal above = -1;
    for (const char *name : {"sectionSummary", "sectionAnalysis", "sectionETA", "sectionAdvice"}) {
        QQuickItem *head = harness->item(QLatin1String(name));
        const qreal y = head->mapToScene(QPointF()).y();
        EXPECT_GT(y, above) << name;
        above = y;
    }
    const auto title = [&](const char *head) { return itemNamed(harness->item(QLatin1String(head)), "sectionTitle")->property("text").toString(); };
    EXPECT_EQ(title("sectionETA"), QStringLiteral("ETA"));
    EXPECT_EQ(title("sectionAnalysis"), QStringLiteral("ANALYSIS"));
    // The text under its head, inside its card; an empty text leaves its title alone on its card.
    QQuickItem *eta = harness->item(QStringLiteral("sectionETA"));
    const auto lines = markdownLines();
    ASSERT_EQ(lines.size(), 3);
    EXPECT_TRUE(lines[2].html.contains(QLatin1String("About <i>2 hours</i>")));
    const QList<QQuickItem *> documents = markdownDocuments();
    const QRectF etaText = documents[2]->mapRectToScene(QRectF(0, 0, documents[2]->width(), documents[2]->height()));
    EXPECT_GT(etaText.top(), eta->mapToScene(QPointF(0, eta->height())).y() - 0.5);
    EXPECT_TRUE(harness->item(QStringLiteral("sectionAdvice"))->property("cardBottom").toBool());
    EXPECT_FALSE(eta->property("cardBottom").toBool());
    harness->saveSnapshot(QStringLiteral("insight-page-sections"));
}

TEST_F(InsightPiecesTest, ALongLineReadsAsOneParagraphWhereverItIsCutIntoRows)
{
    // Each row of a long line is a text item of its own. Drawn, the rows' lines must be the
    // lines of the whole line drawn as one text at the same width, in the same font and
    // formatting: none ends short where the next word would have fitted, before a cut or after.
    const auto sentences = [](qsizetype length) {
        QString text;
        for (int i = 1; text.size() < length; ++i)
            text += QStringLiteral("S%1 lorem ipsum dolor sit amet. ").arg(i);
        text.truncate(length);
        if (text.endsWith(QLatin1Char(' ')))
            text.back() = QLatin1Char('.');
        return text;
    };
    const auto words = [](qsizetype length) { return QStringLiteral("several plain words ").repeated(int(length / 20)); };
    // Bold, a code span and a link each reaching over a place where the line is cut.
    const QString formatted = words(700) + "**" + words(600) + "**" + words(500) + "`" + words(300) + "`" + words(600) + "["
        + words(500) + "](https://status.example.com/incidents/42)" + words(1800);
    struct Case {
        const char *what;
        enum class View { alone, pulse, digest } view;
        QString text;
        int width;            // of the view
        int narrowedTo = 0;   // the view's width after it is shown, when it changes
    };
    const Case cases[] = {
        {"a line one character longer than a block", Case::View::alone, sentences(MarkdownText::maxBlockCharacters + 1), 300},
        {"the one-line analysis on the Incident Pulse sheet", Case::View::pulse, sentences(1535), 340},
        {"the week's summary in the Digest", Case::View::digest, sentences(1535), 310},
        {"bold, code and a link over the cuts", Case::View::alone, formatted, 300},
        {"a bullet line", Case::View::alone, "- " + sentences(3000), 300},
        {"one word of 3,000 letters", Case::View::alone, QString(3000, QLatin1Char('m')), 300},
        {"a view that narrows once shown", Case::View::alone, sentences(3000), 300, 240},
        {"a paragraph prepared off the GUI thread", Case::View::alone, sentences(20000), 300},
    };
    std::vector<std::unique_ptr<QObject>> contents; // the pages' models, alive while shown
    for (const Case &c : cases) {
        // Tall enough to show every row at once.
        const QSize size(c.width, c.text.size() > 10000 ? 6000 : 1800);
        QQuickItem *view = nullptr;
        if (c.view == Case::View::alone) {
            view = harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", c.text}, {"width", c.width}}, size);
        } else if (c.view == Case::View::pulse) {
            auto content = std::make_unique<PulsePageContent>();
            content->setResult(PulseResult{QString(), c.text, QString(), QString()});
            view = harness->loadView(insights, QStringLiteral("InsightPage"),
                                     {{"model", QVariant::fromValue<QObject *>(content->rows())}, {"sidePadding", 14}}, size);
            contents.push_back(std::move(content));
        } else {
            auto content = std::make_unique<DigestPageContent>();
            DigestResult digest;
            digest.summary = c.text;
            content->setDigest(digest);
            view = harness->loadView(insights, QStringLiteral("InsightPage"),
                                     {{"model", QVariant::fromValue<QObject *>(content->rows())}, {"sidePadding", 12}}, size);
            contents.push_back(std::move(content));
        }
        ASSERT_NE(view, nullptr) << c.what;
        if (c.narrowedTo > 0) {
            harness->settle(100ms);
            view->setWidth(c.narrowedTo);
        }
        ASSERT_TRUE(waitUntil([&] { return markdownDocuments().size() > 1; })) << c.what;
        // The fade-in over, however slowly frames come on a busy machine: a text half faded in
        // draws fainter ink, and a window closed while its animation runs leaves Qt's
        // animation timer warning.
        ASSERT_TRUE(waitUntil([&] { return view->property("risen").toReal() == 1.0; })) << c.what;
        harness->settle(400ms); // the rows cut off the GUI thread
        const QList<QQuickItem *> rows = markdownDocuments();
        const QImage drawn = harness->grab();
        if (c.view == Case::View::pulse)
            harness->savePng(drawn, QStringLiteral("incident-pulse-long-line"));
        QList<int> rowLines;
        for (QQuickItem *row : rows)
            rowLines.append(drawnLineEnds(drawn, row));

        // The whole line as one text where the first row's text is, as its rows draw it.
        const auto *model = view->property("model").value<QObject *>();
        ASSERT_NE(model, nullptr) << c.what;
        const MarkdownText::Line line = MarkdownText::parse(c.text).constFirst();
        const QString html = MarkdownText::blockHtml(MarkdownText::Block{{MarkdownText::BlockLine{line.isBullet, false, MarkdownText::renderInline(line.content)}}},
                                                     model->property("bulletColor").value<QColor>(), model->property("linkColor").value<QColor>());
        const QPointF at = rows.front()->mapToScene(QPointF());
        QQuickItem *root = harness->loadInline(
            "import QtQuick\nimport WexloBar.Ui\n"
            "Item {\n"
            "    required property string html\n required property real textX\n required property real textWidth\n"
            "    required property font textFont\n"
            "    Text { objectName: \"wholeLine\"; x: parent.textX; width: parent.textWidth; text: parent.html; textFormat: Text.RichText;\n"
            "           wrapMode: Text.Wrap; font: parent.textFont; color: Theme.primary }\n"
            "}\n",
            {{"html", html}, {"textX", at.x()}, {"textWidth", rows.front()->width()}, {"textFont", rows.front()->property("font")}}, size);
        ASSERT_NE(root, nullptr) << c.what;
        harness->settle();
        QQuickItem *whole = harness->item(QStringLiteral("wholeLine"));
        const QList<int> wholeLines = drawnLineEnds(harness->grab(), whole);
        // As many lines told apart in the grab as the text's height holds.
        const qreal lineHeight = QFontMetricsF(whole->property("font").value<QFont>()).height();
        ASSERT_NEAR(wholeLines.size(), whole->height() / lineHeight, 1 + 0.02 * wholeLines.size()) << c.what;

        qsizetype firstApart = -1;
        for (qsizetype i = 0; i < std::min(rowLines.size(), wholeLines.size()) && firstApart < 0; ++i) {
            if (std::abs(rowLines.at(i) - wholeLines.at(i)) > 1)
                firstApart = i;
        }
        EXPECT_EQ(firstApart, -1) << c.what << ": drawn line " << firstApart << " of " << rows.size() << " rows ends at "
                                  << rowLines.value(firstApart) << " px, the whole line's at " << wholeLines.value(firstApart) << " px";
        EXPECT_EQ(rowLines.size(), wholeLines.size()) << c.what << ": drawn lines";

        // This test replaces its window sixteen times; on a busy machine Qt 6.4's animation
        // timer may complain as it passes from one window's scene graph to the next. That
        // message says nothing of the views; any other warning fails the test.
        for (const QString &warning : harness->takeWarnings()) {
            if (warning != QLatin1String("QUnifiedTimer::stopAnimationDriver: driver is not running"))
                ADD_FAILURE() << c.what << ": warning: " << warning.toStdString();
        }
    }
}

TEST_F(InsightPiecesTest, AWidthOrFontChangeMakesRowsAgainOnlyForAPageWithALongLine)
{
    // Only a line longer than a block is cut by its layout: a page without one keeps its rows
    // (a reset would make every delegate again) and only their font changes.
    struct Case {
        const char *what;
        QString summary;
        bool madeAgain;
    };
    const Case cases[] = {
        {"an ordinary summary", QStringLiteral("Two short paragraphs.\n- and a bullet"), false},
        {"a summary with a long line", QStringLiteral("word ").repeated(400), true},
    };
    for (const Case &c : cases) {
        DigestPageContent content;
        DigestResult digest;
        digest.summary = c.summary;
        content.setDigest(digest);
        QAbstractItemModel *rows = content.rows();
        QSignalSpy resets(rows, &QAbstractItemModel::modelReset);
        QSignalSpy changes(rows, &QAbstractItemModel::dataChanged);
        rows->setProperty("cardTextWidth", 300.0);
        rows->setProperty("textWidth", 320.0);
        QFont font = rows->property("font").value<QFont>();
        font.setPixelSize(13);
        rows->setProperty("font", font);
        EXPECT_EQ(resets.size() > 0, c.madeAgain) << c.what << ": " << resets.size() << " resets";
        const QModelIndex first = rows->index(rows->rowCount() - 1, 0);
        const int fontRole = rows->roleNames().key("textFont");
        EXPECT_EQ(rows->data(first, fontRole).value<QFont>().pixelSize(), 13) << c.what;
        if (!c.madeAgain)
            EXPECT_FALSE(changes.isEmpty()) << c.what << ": the rows were not told of their font";
    }
}
