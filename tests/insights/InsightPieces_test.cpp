#include "tests/insights/DrawnLinks.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/QmlTestHarness.h"
#include "tests/support/ShownItems.h"
#include "WexloBar/insights/MarkdownText.h"
#include "WexloBar/insights/PulsePageContent.h"
#include "WexloBar/platform/UrlOpener.h"

#include <QAbstractItemModel>
#include <QColor>
#include <QQuickItem>
#include <QTimeZone>

#include <algorithm>

using namespace std::chrono_literals;

namespace {

const QString insights = QStringLiteral("WexloBar.Insights");

QDateTime utc(int h, int m, int s, int ms = 0)
{
    return QDateTime(QDate(2025, 1, 6), QTime(h, m, s, ms), QTimeZone::utc());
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
    ASSERT_EQ(model->rowCount(), 8);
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
