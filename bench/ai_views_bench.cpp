// The AI views on screen with outsized replies: the Digest tab with a digest whose summary is
// 1 MB or which lists 10,000 top incidents, the History tab's answer card with a 10,000-line
// answer and the Incident Pulse sheet with a 10,000-line analysis, next to an ordinary reply of
// each. The real views in a shown window (offscreen, software rendering), their real managers,
// and a local maker API on 127.0.0.1.
//
// Reports, per case, the GUI thread's longest stall (the longest gap between two turns of its
// event loop) from the moment the manager publishes the reply until the view has drawn it and
// its fade-in is over ("view_stall_ms"), the same from the view on screen with its request
// out, the manager's decoding included ("longest_stall_ms"), and as the time of an iteration,
// how long from the publication to the first frame drawn after it.

#include "tests/support/HttpTestServer.h"
#include "tests/support/QmlTestHarness.h"
#include "WexloBar/insights/IncidentChatManager.h"
#include "WexloBar/insights/IncidentHistoryController.h"
#include "WexloBar/insights/IncidentPulseManager.h"
#include "WexloBar/insights/WeeklyDigestManager.h"
#include "WexloBar/ui/ViewEngine.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QQuickItem>
#include <QQuickWindow>
#include <QTemporaryDir>
#include <QTimer>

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

QJsonObject digest(const QString &summary, int topIncidents)
{
    QJsonArray incidents;
    for (int i = 0; i < topIncidents; ++i) {
        incidents.append(QJsonObject{{"service", QStringLiteral("Service %1").arg(i)},
                                     {"status", i % 3 ? "partial_outage" : "major_outage"},
                                     {"durationMinutes", 5 + i % 300},
                                     {"day", "Tuesday"}});
    }
    return QJsonObject{{"totalIncidents", topIncidents}, {"summary", summary}, {"stackSummary", "Your stack held up."},
                       {"topIncidents", incidents}, {"insight", "Pin your deploys."}, {"healthScore", 87.4},
                       {"generatedAt", "2026-03-02T09:00:00Z"}};
}

// Watches the GUI thread while a view takes in a reply: the gaps between event-loop turns,
// and the frames drawn.
class StallWatch
{
public:
    explicit StallWatch(QQuickWindow *window)
    {
        m_turns.setInterval(0);
        QObject::connect(&m_turns, &QTimer::timeout, [this] { turn(); });
        QObject::connect(window, &QQuickWindow::frameSwapped, [this] {
            if (m_published >= 0 && m_firstFrame < 0)
                m_firstFrame = m_clock.nsecsElapsed();
        });
    }

    void start()
    {
        m_clock.start();
        m_lastTurn = 0;
        m_longest = m_longestSincePublished = 0;
        m_published = m_firstFrame = -1;
        m_turns.start();
    }
    // The manager has published the reply.
    void published()
    {
        if (m_published < 0)
            m_published = m_clock.nsecsElapsed();
    }
    // Runs the event loop until a frame has been drawn since the reply was published, then
    // for `settle` more (the fade-in), or until `limit` has passed.
    bool waitForDrawn(std::chrono::milliseconds settle, std::chrono::milliseconds limit)
    {
        while (m_firstFrame < 0 && m_clock.elapsed() < limit.count())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        if (m_firstFrame < 0)
            return false;
        const qint64 until = m_clock.elapsed() + settle.count();
        while (m_clock.elapsed() < until)
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
        turn();
        m_turns.stop();
        return true;
    }

    double longestStallMs() const { return double(m_longest) / 1e6; }
    double viewStallMs() const { return double(m_longestSincePublished) / 1e6; }
    double publishedToFrameSeconds() const { return double(m_firstFrame - m_published) / 1e9; }

private:
    void turn()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 gap = now - m_lastTurn;
        m_longest = std::max(m_longest, gap);
        // The view's share of the gap that holds the publication starts with it: before it,
        // the manager decodes the reply.
        if (m_published >= 0)
            m_longestSincePublished = std::max(m_longestSincePublished, now - std::max(m_lastTurn, m_published));
        m_lastTurn = now;
    }

    QTimer m_turns;
    QElapsedTimer m_clock;
    qint64 m_lastTurn = 0;
    qint64 m_longest = 0;
    qint64 m_longestSincePublished = 0;
    qint64 m_published = -1;
    qint64 m_firstFrame = -1;
};

// One view shown anew per iteration: `open` loads it, has its request sent and returns the
// manager; the reply comes once the view is on screen, and the view is watched from its
// publication (the manager's signal `published`) until drawn.
template<typename Manager>
void showReply(benchmark::State &state, const std::function<Manager *(QmlTestHarness &)> &open, void (Manager::*published)())
{
    QmlTestHarness harness;
    double longestStall = 0;
    double viewStall = 0;
    for (auto _ : state) {
        Manager *manager = open(harness);
        if (!manager) {
            state.SkipWithError("the view did not load");
            return;
        }
        StallWatch watch(harness.window());
        watch.start();
        QObject::connect(manager, published, manager, [&watch] { watch.published(); });
        if (!watch.waitForDrawn(std::chrono::milliseconds(400), std::chrono::minutes(5))) {
            state.SkipWithError("the reply was not drawn");
            return;
        }
        state.SetIterationTime(watch.publishedToFrameSeconds());
        longestStall = std::max(longestStall, watch.longestStallMs());
        viewStall = std::max(viewStall, watch.viewStallMs());
    }
    state.counters["longest_stall_ms"] = longestStall;
    state.counters["view_stall_ms"] = viewStall;
}

const QString insights = QStringLiteral("WexloBar.Insights");

void showDigest(benchmark::State &state, const QJsonObject &body)
{
    replyWith("/api/weekly-digest", body);
    showReply<WeeklyDigestManager>(
        state,
        [](QmlTestHarness &harness) {
            harness.loadView(insights, QStringLiteral("WeeklyDigestTabView"), harness.withMonitor(), QSize(310, 480));
            return qobject_cast<WeeklyDigestManager *>(harness.rootObject()->property("manager").value<QObject *>());
        },
        &WeeklyDigestManager::resultChanged);
}

void BM_DigestSummary(benchmark::State &state)
{
    showDigest(state, digest(longParagraph(state.range(0)), 3));
}
BENCHMARK(BM_DigestSummary)->Arg(1000)->Arg(1 << 20)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DigestTopIncidents(benchmark::State &state)
{
    showDigest(state, digest(ordinaryText, int(state.range(0))));
}
BENCHMARK(BM_DigestTopIncidents)->Arg(3)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_HistoryAnswer(benchmark::State &state)
{
    const int lines = int(state.range(0));
    replyWith("/api/incident-chat", QJsonObject{{"answer", lines > 0 ? manyLines(lines) : ordinaryText}});
    showReply<IncidentChatManager>(
        state,
        [](QmlTestHarness &harness) -> IncidentChatManager * {
            harness.loadView(insights, QStringLiteral("IncidentHistoryView"), harness.withMonitor(), QSize(310, 480));
            auto *controller = qobject_cast<IncidentHistoryController *>(harness.rootObject()->property("controller").value<QObject *>());
            if (!controller)
                return nullptr;
            QElapsedTimer limit;
            limit.start();
            while (controller->phase() != QLatin1String("empty") && limit.elapsed() < 10000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 5);
            controller->setQuestion(QStringLiteral("Which service was down longest?"));
            controller->submitQuestion();
            return controller->chatManager();
        },
        &IncidentChatManager::answerChanged);
}
// 0: the ordinary answer.
BENCHMARK(BM_HistoryAnswer)->Arg(0)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PulseAnalysis(benchmark::State &state)
{
    const int lines = int(state.range(0));
    replyWith("/api/incident-pulse", QJsonObject{{"summary", ordinaryText},
                                                 {"analysis", lines > 0 ? manyLines(lines) : ordinaryText},
                                                 {"eta", "About 2 hours."},
                                                 {"advice", "- Retry later"}});
    showReply<IncidentPulseManager>(
        state,
        [](QmlTestHarness &harness) {
            harness.loadView(insights, QStringLiteral("IncidentPulseView"),
                             {{"serviceName", "GitHub"}, {"serviceStatus", "partial_outage"}, {"serviceMessage", "Actions delayed"},
                              {"serviceIncidentURL", "https://www.githubstatus.com/incidents/x"}},
                             QSize(340, 600));
            return qobject_cast<IncidentPulseManager *>(harness.rootObject()->property("manager").value<QObject *>());
        },
        &IncidentPulseManager::resultChanged);
}
BENCHMARK(BM_PulseAnalysis)->Arg(0)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char **argv)
{
    // Settings and data of a run of its own, never the user's.
    QTemporaryDir home;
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
