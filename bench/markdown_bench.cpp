// An AI reply's markdown turned into the rich text of its shown lines, as the AI views ask for
// it on the GUI thread: hostile replies of 80–100 KB (of which the first 8 KiB are shown) next
// to an ordinary one. Each must take well under 50 ms.

#include "WexloBar/insights/InsightsText.h"

#include <benchmark/benchmark.h>

namespace {

void renderReply(benchmark::State &state, const QString &reply)
{
    const InsightsText text;
    for (auto _ : state) {
        const QVariantMap document = text.markdownDocument(reply, QColor(255, 255, 255, 140), QColor(10, 132, 255));
        benchmark::DoNotOptimize(document);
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

} // namespace

BENCHMARK(BM_NestedEmphasis100KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnclosedLinks80KB)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrdinaryReply)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
