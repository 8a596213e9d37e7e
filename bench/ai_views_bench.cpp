// The AI views on screen with outsized replies: the Digest tab with a digest whose summary is
// 1 MB or 4 MB or which lists 10,000 or 40,000 top incidents, the History tab's answer card
// with a 10,000-line or 130,000-line answer and the Incident Pulse sheet with such analyses,
// the largest near the maker API's 4 MiB limit, next to an ordinary reply of each. The real
// views in a shown window (offscreen, software rendering), their real managers, and a local
// maker API on 127.0.0.1.
//
// Reports, per case, the GUI thread's longest stall (the longest gap between two turns of its
// event loop) from the view on screen with its request out until the view has drawn the reply
// and its fade-in is over: the time of an iteration, and the longest of all iterations
// ("longest_stall_ms"). Then the reply is scrolled to its end, every frame at least a viewport
// further than the last (faster than any flick) and at most about a thousand frames in all:
// the longest stall while scrolling, the longest frame of work ("longest_scroll_frame_ms"),
// and the frames it took. Each case with a view reports the process's resident memory once
// the reply is first drawn ("rss_mb"; run a case alone for its own). The views of earlier
// iterations are collected before each is watched. The outsized cases also run with their manager alone,
// without a view.

#include "bench/StallMeter.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/QmlTestHarness.h"
#include "tests/support/ShownItems.h"
#include "WexloBar/insights/IncidentChatManager.h"
#include "WexloBar/insights/IncidentHistoryController.h"
#include "WexloBar/insights/HistoryRange.h"
#include "WexloBar/insights/IncidentPulseManager.h"
#include "WexloBar/insights/WeeklyDigestManager.h"
#include "WexloBar/ui/ViewEngine.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>

namespace {

HttpTestServer &server()
{
    static HttpTestServer instance;
    return instance;
}

void replyWith(const QByteArray &path, const QJsonObject &body)
{
    HttpTestServer::Reply reply;
    reply.body = QJsonDocument(body).toJson(QJsonDocument::Compact);
    // Long enough for the view to be loaded and shown before its reply comes.
    reply.delay = std::chrono::milliseconds(300);
    server().setReply(path, reply);
}

// An answer of `count` short lines, half of them bullets, with some inline formatting.
QString manyLines(int count)
{
    QString text;
    for (int i = 0; i < count; ++i)
        text += (i % 2 ? QStringLiteral("- Line %1 with **bold** text\n") : QStringLiteral("Line %1 of *the* answer\n")).arg(i);
    return text;
}

// A paragraph of `bytes` characters: words with some inline formatting, no line break.
QString longParagraph(qsizetype bytes)
{
    const QString words = QStringLiteral("Elevated **error rates** on the *EU* API since 14:05 UTC; retries mostly succeed. ");
    QString text = words.repeated(bytes / words.size() + 1);
    text.truncate(bytes);
    return text;
}

const QString ordinaryText = QStringLiteral(
    "**Summary:** Elevated error rates on the *EU* API since 14:05 UTC.\n"
    "- Requests to `/v1/charges` fail with 502 about 8% of the time. - Retries mostly succeed.\n"
    "- The provider's [status page](https://status.example.com/incidents/42) calls it *identified*.\n"
    "Similar incidents resolved within **2 hours**. - Watch the queue depth. - Defer deploys.");

QJsonObject digest(const QString &summary, int topIncidents, const QString &stackSummary = QStringLiteral("Your stack held up."),
                   const QString &insight = QStringLiteral("Pin your deploys."))
{
    QJsonArray incidents;
    for (int i = 0; i < topIncidents; ++i) {
        incidents.append(QJsonObject{{"service", QStringLiteral("Service %1").arg(i)},
                                     {"status", i % 3 ? "partial_outage" : "major_outage"},
                                     {"durationMinutes", 5 + i % 300},
                                     {"day", "Tuesday"}});
    }
    return QJsonObject{{"totalIncidents", topIncidents}, {"summary", summary}, {"stackSummary", stackSummary},
                       {"topIncidents", incidents}, {"insight", insight}, {"healthScore", 87.4},
                       {"generatedAt", "2026-03-02T09:00:00Z"}};
}

// Watches the GUI thread while a reply is taken in: the gaps between event-loop turns, and
// the frames drawn.
class StallWatch
{
public:
    // Without a window, the reply is taken in once it is published; with one, once `shown`
    // holds and a frame has been drawn after that.
    StallWatch(QQuickWindow *window, std::function<bool()> shown) : m_window(window), m_shown(std::move(shown))
    {
        if (window) {
            QObject::connect(window, &QQuickWindow::frameSwapped, [this] {
                if (m_seen)
                    m_drawn = true;
            });
        }
        m_meter.start();
    }

    // The manager has published the reply.
    void published() { m_published = true; }

    // Runs the event loop until the reply is taken in, then for `settle` more (the fade-in),
    // or until `limit` has passed.
    bool waitForDrawn(std::chrono::milliseconds settle, std::chrono::milliseconds limit)
    {
        while (!takenIn() && m_meter.elapsedMs() < limit.count()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            if (m_published && m_window && !m_seen && m_shown()) {
                m_seen = true;
                m_window->requestUpdate();
            }
        }
        if (!takenIn())
            return false;
        const qint64 until = m_meter.elapsedMs() + settle.count();
        while (m_meter.elapsedMs() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        m_longest = m_meter.stopNs();
        return true;
    }

    double longestStallSeconds() const { return double(m_longest) / 1e9; }

private:
    bool takenIn() const { return m_window ? m_drawn : m_published; }

    QQuickWindow *const m_window;
    const std::function<bool()> m_shown;
    StallMeter m_meter;
    qint64 m_longest = 0;
    bool m_published = false;
    bool m_seen = false;
    bool m_drawn = false;
};

// The scrolling part of the view that shows the reply, once a text of the reply shows in it:
// the nearest scrolling ancestor of the first AI text shown inside the item `holder`.
QQuickItem *replyScroller(QQuickItem *root, const QString &holder)
{
    QQuickItem *text = findShownItem(findShownItem(root, holder), QStringLiteral("markdownDocument"));
    if (!text || text->property("text").toString().isEmpty())
        return nullptr;
    QQuickItem *item = text;
    while (item && !item->inherits("QQuickFlickable"))
        item = item->parentItem();
    return item;
}

struct ScrollFrames
{
    double longestMs = 0;
    int frames = 0;
};

// Scrolls to the end a frame at a time, each at least a viewport further than the last and
// at most about a thousand frames in all; the GUI thread's longest stall meanwhile is the
// longest frame of work.
ScrollFrames scrollToEnd(QQuickWindow *window, QQuickItem *scroller)
{
    bool swapped = false;
    const QMetaObject::Connection drawn = QObject::connect(window, &QQuickWindow::frameSwapped, [&swapped] { swapped = true; });
    StallMeter meter;
    meter.start();
    ScrollFrames result;
    while (!scroller->property("atYEnd").toBool() && result.frames < 20000) {
        const qreal height = scroller->height();
        const qreal contentHeight = scroller->property("contentHeight").toReal();
        const qreal end = scroller->property("originY").toReal() + contentHeight + scroller->property("bottomMargin").toReal() - height;
        const qreal step = std::max(height, contentHeight / 1000);
        scroller->setProperty("contentY", std::min(end, scroller->property("contentY").toReal() + step));
        swapped = false;
        QElapsedTimer wait;
        wait.start();
        while (!swapped && wait.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        // The rows scrolled away are deleted later, which processEvents here never gets to; the
        // application's own event loop does.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ++result.frames;
    }
    result.longestMs = double(meter.stopNs()) / 1e6;
    QObject::disconnect(drawn);
    return result;
}

// The process's resident memory in MB.
double residentMegabytes()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024;
    }
    return 0;
}

// How a case's reply is taken in: by its view on screen, or by its manager alone.
enum class Taker { managerAlone = 0, view = 1 };

// One run per iteration: `open` loads the view (or, for the manager alone, an empty window
// and a manager of the case's own), has its request sent and returns the manager. The reply
// comes once the view is on screen; the GUI thread is watched from then until the reply is
// drawn and its fade-in is over. The iteration's time is its longest stall. With a view, the
// reply is then scrolled to its end inside the item named `holder`.
template<typename Manager>
void takeReply(benchmark::State &state, const std::function<Manager *(QmlTestHarness &, Taker)> &open, void (Manager::*published)(),
               const QString &holder)
{
    const auto taker = Taker(state.range(1));
    QmlTestHarness harness;
    double longestStall = 0;
    ScrollFrames scrolled;
    double resident = 0;
    for (auto _ : state) {
        Manager *manager = open(harness, taker);
        if (!manager) {
            state.SkipWithError("the view did not load");
            return;
        }
        // The views of the iterations before are garbage by now: their collection is theirs.
        harness.engine().collectGarbage();
        StallWatch watch(taker == Taker::view ? harness.window() : nullptr,
                         [&harness, &holder] { return replyScroller(harness.rootItem(), holder) != nullptr; });
        QObject::connect(manager, published, manager, [&watch] { watch.published(); });
        if (!watch.waitForDrawn(std::chrono::milliseconds(400), std::chrono::minutes(5))) {
            state.SkipWithError("the reply was not taken in");
            return;
        }
        state.SetIterationTime(watch.longestStallSeconds());
        longestStall = std::max(longestStall, watch.longestStallSeconds());
        if (taker == Taker::view) {
            // Once, before any scrolling: what showing the reply takes.
            if (resident == 0)
                resident = residentMegabytes();
            harness.engine().collectGarbage();
            const ScrollFrames frames = scrollToEnd(harness.window(), replyScroller(harness.rootItem(), holder));
            scrolled.longestMs = std::max(scrolled.longestMs, frames.longestMs);
            scrolled.frames = std::max(scrolled.frames, frames.frames);
        }
    }
    state.counters["longest_stall_ms"] = longestStall * 1e3;
    if (taker == Taker::view) {
        state.counters["longest_scroll_frame_ms"] = scrolled.longestMs;
        state.counters["scroll_frames"] = scrolled.frames;
        state.counters["rss_mb"] = resident;
    }
}

const QString insights = QStringLiteral("WexloBar.Insights");

// A manager that takes a reply in alone, in an empty window that owns it.
template<typename Manager>
Manager *aloneManager(QmlTestHarness &harness)
{
    harness.loadInline("import QtQuick\nItem {}", {}, QSize(310, 480));
    return new Manager(harness.rootObject());
}

void showDigest(benchmark::State &state, const QJsonObject &body)
{
    replyWith("/api/weekly-digest", body);
    takeReply<WeeklyDigestManager>(
        state,
        [](QmlTestHarness &harness, Taker taker) -> WeeklyDigestManager * {
            if (taker == Taker::managerAlone) {
                WeeklyDigestManager *manager = aloneManager<WeeklyDigestManager>(harness);
                manager->generate(QSet<QString>());
                return manager;
            }
            harness.loadView(insights, QStringLiteral("WeeklyDigestTabView"), harness.withMonitor(), QSize(310, 480));
            return qobject_cast<WeeklyDigestManager *>(harness.rootObject()->property("manager").value<QObject *>());
        },
        &WeeklyDigestManager::resultChanged, QStringLiteral("digestScreen"));
}

// Each case with its view (second argument 1) and with its manager alone (0), which tells the
// manager's share of the stall (decoding the reply, the digest's cache) from the view's.
void sizes(benchmark::internal::Benchmark *b, std::initializer_list<int> ordinaryAndOutsized)
{
    for (int size : ordinaryAndOutsized)
        b->Args({size, 1});
    b->Args({*std::prev(ordinaryAndOutsized.end()), 0});
    b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
}

void BM_DigestSummary(benchmark::State &state)
{
    showDigest(state, digest(longParagraph(state.range(0)), 3));
}
// Up to a summary of 4,000,000 characters, a reply just within the maker API's 4 MiB limit.
BENCHMARK(BM_DigestSummary)->Apply([](auto *b) { sizes(b, {1000, 1 << 20, 4000000}); });

// The summary, the stack summary and the insight, each of this many characters.
void BM_DigestEverySection(benchmark::State &state)
{
    const QString text = longParagraph(state.range(0));
    showDigest(state, digest(text, 3, text, text));
}
BENCHMARK(BM_DigestEverySection)->Apply([](auto *b) { sizes(b, {1 << 20}); });

void BM_DigestTopIncidents(benchmark::State &state)
{
    showDigest(state, digest(ordinaryText, int(state.range(0))));
}
// Up to 40,000 top incidents, a reply of 3.7 MB, near the maker API's 4 MiB limit.
BENCHMARK(BM_DigestTopIncidents)->Apply([](auto *b) { sizes(b, {3, 10000, 40000}); });

// 0 lines: the ordinary answer.
void BM_HistoryAnswer(benchmark::State &state)
{
    const int lines = int(state.range(0));
    replyWith("/api/incident-chat", QJsonObject{{"answer", lines > 0 ? manyLines(lines) : ordinaryText}});
    takeReply<IncidentChatManager>(
        state,
        [](QmlTestHarness &harness, Taker taker) -> IncidentChatManager * {
            const QString question = QStringLiteral("Which service was down longest?");
            if (taker == Taker::managerAlone) {
                IncidentChatManager *manager = aloneManager<IncidentChatManager>(harness);
                manager->ask(question, HistoryRange::week, {});
                return manager;
            }
            harness.loadView(insights, QStringLiteral("IncidentHistoryView"), harness.withMonitor(), QSize(310, 480));
            auto *controller = qobject_cast<IncidentHistoryController *>(harness.rootObject()->property("controller").value<QObject *>());
            if (!controller)
                return nullptr;
            QElapsedTimer limit;
            limit.start();
            while (controller->phase() != QLatin1String("empty") && limit.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            controller->setQuestion(question);
            controller->submitQuestion();
            return controller->chatManager();
        },
        &IncidentChatManager::answerChanged, QStringLiteral("answerCard"));
}
// Up to 130,000 lines, a reply of 4.0 MB, near the maker API's 4 MiB limit.
BENCHMARK(BM_HistoryAnswer)->Apply([](auto *b) { sizes(b, {0, 10000, 130000}); });

// The analysis, or (with a third argument of 1) each of the four sections, of this many lines;
// 0 lines: the ordinary analysis.
void BM_PulseAnalysis(benchmark::State &state)
{
    const int lines = int(state.range(0));
    const QString outsized = lines > 0 ? manyLines(lines) : ordinaryText;
    const bool everySection = state.range(2) == 1;
    replyWith("/api/incident-pulse", QJsonObject{{"summary", everySection ? outsized : ordinaryText},
                                                 {"analysis", outsized},
                                                 {"eta", everySection ? outsized : QStringLiteral("About 2 hours.")},
                                                 {"advice", everySection ? outsized : QStringLiteral("- Retry later")}});
    takeReply<IncidentPulseManager>(
        state,
        [](QmlTestHarness &harness, Taker taker) -> IncidentPulseManager * {
            if (taker == Taker::managerAlone) {
                IncidentPulseManager *manager = aloneManager<IncidentPulseManager>(harness);
                manager->analyze(QStringLiteral("GitHub"), QStringLiteral("partial_outage"), QStringLiteral("Actions delayed"),
                                 QStringLiteral("https://www.githubstatus.com/incidents/x"), {});
                return manager;
            }
            harness.loadView(insights, QStringLiteral("IncidentPulseView"),
                             {{"serviceName", "GitHub"}, {"serviceStatus", "partial_outage"}, {"serviceMessage", "Actions delayed"},
                              {"serviceIncidentURL", "https://www.githubstatus.com/incidents/x"}},
                             QSize(340, 600));
            return qobject_cast<IncidentPulseManager *>(harness.rootObject()->property("manager").value<QObject *>());
        },
        &IncidentPulseManager::resultChanged, QStringLiteral("resultBlock"));
}
BENCHMARK(BM_PulseAnalysis)
    ->Args({0, 1, 0})
    ->Args({10000, 1, 0})
    ->Args({10000, 0, 0})
    ->Args({10000, 1, 1})
    ->Args({130000, 1, 0}) // a reply of 4.0 MB, near the maker API's 4 MiB limit
    ->Args({130000, 0, 0})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Settings and data of a run of its own, never the user's. With WEXLOBAR_BENCH_HOME (e.g. a
    // folder on a memory file system) the digest cache's write costs no disk sync, which
    // leaves the view's share of a stall alone.
    const QString homeBase = qEnvironmentVariable("WEXLOBAR_BENCH_HOME", QDir::tempPath());
    QTemporaryDir home(homeBase + QStringLiteral("/ai-views-bench-XXXXXX"));
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    qputenv("WEXLOBAR_API_BASE", server().baseUrl().toUtf8());
    qputenv("WEXLOBAR_API_KEY", QByteArray(64, 'a'));
    QmlTestHarness::useOffscreenSoftwareRendering();
    QGuiApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WexloBar"));
    ViewEngine::configureProcess();

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
