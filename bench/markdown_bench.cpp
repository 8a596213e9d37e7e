// An AI reply's markdown turned into the blocks the AI views lay out, with the rich text of
// each: hostile replies of 80–100 KB and a reply near the maker API's 4 MiB limit next to an
// ordinary one. A page's texts of up to 16 KiB are prepared on the GUI thread, and each must
// take well under a millisecond; longer ones on a pool thread. A long line is cut where it
// wraps at the view's width: a line of 2 KiB, as a page cuts it on the GUI thread, and one of
// 4 MB.

#include "bench/QtBenchmarkMain.h"
#include "WexloBar/insights/InsightPageModel.h"
#include "WexloBar/insights/MarkdownText.h"

#include <QColor>
#include <QFont>
#include <QGuiApplication>

#include <benchmark/benchmark.h>

namespace {

void renderReply(benchmark::State &state, const QString &reply, const MarkdownText::TextLayout &layout = {})
{
    for (auto _ : state) {
        QString html;
        for (const MarkdownText::Block &block : MarkdownText::blocks(reply, layout))
            html = MarkdownText::blockHtml(block, QColor(255, 255, 255, 140), QColor(10, 132, 255));
        benchmark::DoNotOptimize(html);
    }
    state.SetBytesProcessed(state.iterations() * reply.size() * qsizetype(sizeof(QChar)));
}

// One line of 50 000 "*", a letter and 50 000 "*": 25 000 levels of strong emphasis.
void BM_NestedEmphasis100KB(benchmark::State &state)
{
    renderReply(state, QString(50000, QLatin1Char('*')) + QLatin1Char('a') + QString(50000, QLatin1Char('*')));
}

// "[](( " repeated to 80 KB: every "]" starts a link destination that never closes.
void BM_UnclosedLinks80KB(benchmark::State &state)
{
    renderReply(state, QStringLiteral("[](( ").repeated(16000));
}

// A reply as the maker API writes one: a few paragraphs and bullets with emphasis and links.
void BM_OrdinaryReply(benchmark::State &state)
{
    renderReply(state, QStringLiteral(
        "**Summary:** Elevated error rates on the *EU* API since 14:05 UTC.\n"
        "- Requests to `/v1/charges` fail with 502 about 8% of the time. - Retries mostly succeed.\n"
        "- The provider's [status page](https://status.example.com/incidents/42) calls it *identified*.\n"
        "Similar incidents resolved within **2 hours**. - Watch the queue depth. - Defer deploys."));
}

// As much text as a page prepares on the GUI thread: short lines, half of them bullets, with
// some inline formatting.
void BM_LinesAtOnce(benchmark::State &state)
{
    QString reply;
    for (int i = 0; reply.size() < InsightPageModel::maxTextAtOnce; ++i)
        reply += (i % 2 ? QStringLiteral("- Line %1 with **bold** text\n") : QStringLiteral("Line %1 of *the* answer\n")).arg(i);
    reply.truncate(InsightPageModel::maxTextAtOnce);
    renderReply(state, reply);
}

// 130,000 such lines, a reply of 4 MB: prepared on a pool thread.
void BM_Lines4MB(benchmark::State &state)
{
    QString reply;
    for (int i = 0; i < 130000; ++i)
        reply += (i % 2 ? QStringLiteral("- Line %1 with **bold** text\n") : QStringLiteral("Line %1 of *the* answer\n")).arg(i);
    renderReply(state, reply);
}

// A paragraph of `characters` characters, words with some inline formatting, cut where it
// wraps in the views' font at the Incident Pulse sheet's text width.
void longLine(benchmark::State &state, qsizetype characters)
{
    const QString words = QStringLiteral("Elevated **error rates** on the *EU* API since 14:05 UTC; retries mostly succeed. ");
    QString reply = words.repeated(int(characters / words.size()) + 1);
    reply.truncate(characters);
    QFont font(QGuiApplication::font().family());
    font.setPixelSize(11);
    renderReply(state, reply, MarkdownText::TextLayout{font, 292});
}

void BM_LongLineAtOnce(benchmark::State &state)
{
    longLine(state, InsightPageModel::maxCutAtOnce);
}

void BM_LongLine4MB(benchmark::State &state)
{
    longLine(state, 4000000);
}

} // namespace

BENCHMARK(BM_NestedEmphasis100KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedLinks80KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdinaryReply)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LinesAtOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Lines4MB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LongLineAtOnce)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LongLine4MB)->Unit(benchmark::kMillisecond)->Iterations(1);

int main(int argc, char **argv)
{
    // Fonts to lay long lines out in, without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    return runQtBenchmarks<QGuiApplication>(argc, argv);
}
