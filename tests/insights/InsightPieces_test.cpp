#include "tests/support/HttpTestServer.h"
#include "tests/support/QmlTestHarness.h"
#include "WexloBar/platform/UrlOpener.h"

#include <QColor>
#include <QQuickItem>
#include <QTimeZone>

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

    // The rendered lines of a MarkdownText, in order.
    QList<QQuickItem *> markdownLines() const
    {
        QList<QQuickItem *> lines;
        collect(harness->rootItem(), lines);
        return lines;
    }

    static void collect(QQuickItem *item, QList<QQuickItem *> &into)
    {
        if (!item)
            return;
        if (item->objectName() == QLatin1String("markdownLine"))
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
        EXPECT_EQ(lines[i]->property("isBullet").toBool(), bullets[i]) << i;
        EXPECT_TRUE(lines[i]->property("text").toString().contains(QLatin1String(html[i]))) << lines[i]->property("text").toString().toStdString();
        EXPECT_EQ(lines[i]->property("textFormat").toInt(), 1 /* Text.RichText */);
    }
    // Lines stack downwards.
    EXPECT_LT(lines[0]->mapToScene({0, 0}).y(), lines[1]->mapToScene({0, 0}).y());

    // Runs of spaces inside a line are kept.
    harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", "a b\na      b"}, {"width", 300}}, QSize(300, 50));
    const auto spaced = markdownLines();
    ASSERT_EQ(spaced.size(), 2);
    EXPECT_GT(spaced[1]->implicitWidth(), spaced[0]->implicitWidth() + 10);

    // Nothing shows for an empty or blank text.
    harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", " \t\n \n"}, {"width", 300}}, QSize(300, 50));
    EXPECT_TRUE(markdownLines().isEmpty());
}

TEST_F(InsightPiecesTest, MarkdownShowsADeeplyNestedReplyWithItsMarkers)
{
    // 17 500 levels of emphasis in one 70 KB line: the rich text handed to the view keeps its
    // tags to a nesting the text engine lays out at once, and every marker still shows.
    const QString text = QString(35000, QLatin1Char('*')) + QLatin1Char('a') + QString(35000, QLatin1Char('*'));
    ASSERT_NE(harness->loadView(insights, QStringLiteral("MarkdownText"), {{"text", text}, {"width", 300}}, QSize(300, 200)), nullptr);
    const auto lines = markdownLines();
    ASSERT_EQ(lines.size(), 1);
    const QString html = lines[0]->property("text").toString();
    EXPECT_EQ(html.count(QLatin1String("<b>")), 16);
    EXPECT_EQ(html.count(QLatin1Char('*')), 2 * 34968);
    EXPECT_GT(lines[0]->implicitHeight(), 100); // the asterisks wrap over many lines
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
    EXPECT_FALSE(lines[1]->property("text").toString().contains(QLatin1String("javascript")));
    EXPECT_TRUE(lines[2]->property("text").toString().contains(QLatin1String("&lt;img")));

    // A click on the link opens it; the same click on the refused one opens nothing.
    harness->click(lines[0], Qt::LeftButton, QPointF(6, lines[0]->height() / 2));
    harness->click(lines[1], Qt::LeftButton, QPointF(6, lines[1]->height() / 2));
    ASSERT_EQ(opener.opened.size(), 1);
    EXPECT_EQ(opener.opened.front(), QUrl(QStringLiteral("https://status.example.com/i/1")));
}

TEST_F(InsightPiecesTest, SectionTitleIsUpperCaseAboveItsText)
{
    QQuickItem *section = harness->loadView(insights, QStringLiteral("PulseSection"),
                                            {{"icon", "clock"}, {"title", "Eta"}, {"content", "About *2 hours*"},
                                             {"color", QColor(Qt::magenta)}, {"width", 300}},
                                            QSize(300, 100));
    ASSERT_NE(section, nullptr);
    EXPECT_EQ(harness->text(QStringLiteral("sectionTitle")), QStringLiteral("ETA"));
    const auto lines = markdownLines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0]->property("text").toString().contains(QLatin1String("About <i>2 hours</i>")));
    EXPECT_GT(section->height(), 20);
}
