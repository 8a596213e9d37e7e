// A refresh of a status feed near its 16 MiB limit, through a real HTTP server on 127.0.0.1:
// from the request until the manager has published the new state (or the failure).
//
// The feeds: an ordinary one (116 services), 10,000 services with 1,400-character messages
// (15.6 MB) sent as it is, gzip-compressed and compressed twice ("gzip, gzip"), the ordinary
// one padded with white space to near the limit and compressed twice (a few hundred bytes on
// the wire), and a gzip bomb and a doubly compressed one that the size limit stops.
// Each runs with the manager alone and with the Monitor and Services tabs' controllers
// following it, as while the popover is open. Every refresh after the first brings new
// messages and the same statuses, so the change detection compares every service and finds
// nothing to announce.
//
// Reports the GUI thread's longest stall (the longest gap between two turns of its event loop)
// over all iterations and its mean per refresh, and the mean time of a whole refresh.
// BM_FeedStep times the steps of the same work one by one on this thread, without a server,
// to show which of them makes the stall.

#include "bench/QtBenchmarkMain.h"
#include "bench/StallMeter.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/StatusManagerTestAccess.h"
#include "WexloBar/engine/ChangeDetector.h"
#include "WexloBar/engine/ProxyResponseDecoder.h"
#include "WexloBar/engine/ServiceOrder.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/http/HttpBodyDecoder.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/UserDefaults.h"
#include "WexloBar/services/MonitorController.h"
#include "WexloBar/services/ServicesController.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QGuiApplication>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <utility>
#include <variant>

namespace {

enum class Feed { ordinary = 0, nearLimit = 1, nearLimitGzip = 2, gzipBomb = 3, nearLimitNestedGzip = 4, paddedNestedGzip = 5, nestedGzipBomb = 6 };

constexpr int manyServices = 10000;
constexpr int ordinaryServices = 116;
constexpr int longMessage = 1400;

HttpTestServer &server()
{
    static HttpTestServer instance;
    return instance;
}

QString stamp()
{
    return QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

// `count` services, every fifth with two components, all operational; the messages name the
// turn, so each turn's document differs from the one before in every message.
QByteArray document(int count, int messageLength, int turn)
{
    ProxyResponse response;
    response.lastUpdated = stamp();
    response.services.reserve(count);
    const auto &categories = ServiceCategories::allCases();
    const QString words = QStringLiteral("Elevated error rates on the API for some customers in one region; we are looking into it. ");
    for (int i = 0; i < count; ++i) {
        ProxyService s;
        s.name = QStringLiteral("Service %1").arg(i);
        s.status = QStringLiteral("operational");
        QString message = QStringLiteral("Update %1 for service %2: ").arg(turn).arg(i);
        while (message.size() < messageLength)
            message += words;
        message.truncate(messageLength);
        s.message = message;
        s.incidentURL = QStringLiteral("https://status.example.com/incidents/%1").arg(i);
        s.category = categories[std::size_t(i) % categories.size()];
        if (i % 5 == 0)
            s.components = QList<ServiceComponent>{{QStringLiteral("API"), s.status}, {QStringLiteral("Dashboard"), s.status}};
        response.services.append(std::move(s));
    }
    return ProxyResponseDecoder::encode(response);
}

QByteArray feedDocument(Feed feed, int turn)
{
    return feed == Feed::ordinary || feed == Feed::paddedNestedGzip ? document(ordinaryServices, 80, turn)
                                                                    : document(manyServices, longMessage, turn);
}

bool stoppedByTheLimit(Feed feed)
{
    return feed == Feed::gzipBomb || feed == Feed::nestedGzipBomb;
}

QByteArray compressedTwice(const QByteArray &body)
{
    return HttpTestServer::compress("gzip", HttpTestServer::compress("gzip", body));
}

HttpTestServer::Reply replyFor(Feed feed, int turn)
{
    HttpTestServer::Reply reply;
    if (feed == Feed::gzipBomb) {
        // Compressed as it is written, without end: the client stops it at the limit.
        reply.body = R"({"last_updated":")";
        reply.streamBytes = 1LL << 40;
        reply.contentEncoding = "gzip";
        return reply;
    }
    if (feed == Feed::nestedGzipBomb) {
        // A mebibyte past the limit, once both codings are undone.
        reply.body = compressedTwice(R"({"last_updated":")" + QByteArray(StatusManager::statusFeedReplyLimit + 1024 * 1024, 'x'));
        reply.headers = {{"Content-Encoding", "gzip, gzip"}};
        return reply;
    }
    reply.body = feedDocument(feed, turn);
    // Compressed beforehand, so that the server's work is not part of the refresh.
    if (feed == Feed::nearLimitGzip) {
        reply.body = HttpTestServer::compress("gzip", reply.body);
        reply.headers = {{"Content-Encoding", "gzip"}};
    } else if (feed == Feed::nearLimitNestedGzip || feed == Feed::paddedNestedGzip) {
        if (feed == Feed::paddedNestedGzip)
            reply.body.append(QByteArray(StatusManager::statusFeedReplyLimit - 64 * 1024 - reply.body.size(), ' '));
        reply.body = compressedTwice(reply.body);
        reply.headers = {{"Content-Encoding", "gzip, gzip"}};
    }
    return reply;
}

// The tabs that follow the manager while the popover is open.
struct OpenTabs
{
    MonitorController monitorTab;
    ServicesController servicesTab;

    explicit OpenTabs(StatusManager &monitor)
    {
        monitorTab.setMonitor(&monitor);
        monitorTab.setActive(true);
        servicesTab.setMonitor(&monitor);
    }
};

// One refresh on this thread's event loop, watched by `meter` from its start to its end.
qint64 watchedRefresh(StatusManager &monitor, StallMeter &meter)
{
    QEventLoop loop;
    meter.start();
    startTaskNow([&]() -> QCoro::Task<> {
        co_await monitor.refresh();
        loop.quit();
    });
    if (monitor.isRefreshing())
        loop.exec();
    return meter.stopNs();
}

void BM_FeedRefresh(benchmark::State &state)
{
    const auto feed = Feed(state.range(0));
    const bool withTabs = state.range(1) == 1;
    qputenv("WEXLOBAR_PROXY_BASE", server().baseUrl().toUtf8());
    // Past the first run, so that every service takes part.
    UserDefaults::standard().setBool(SettingsKeys::proxyDefaultsApplied, true);
    StatusManager monitor(StatusManager::StartMode::noTasks);
    monitor.setNotificationsEnabled(false);
    std::unique_ptr<OpenTabs> tabs;
    if (withTabs)
        tabs = std::make_unique<OpenTabs>(monitor);

    // The first refresh fills the list and the statuses to compare with.
    server().setReply("/v1/status", replyFor(stoppedByTheLimit(feed) ? Feed::nearLimit : feed, 0));
    QCoro::waitFor(monitor.refresh());
    const qsizetype listed = monitor.services().size();

    qint64 longest = 0, stalls = 0, total = 0, bodyBytes = 0;
    int turn = 1;
    for (auto _ : state) {
        const HttpTestServer::Reply reply = replyFor(feed, turn++);
        bodyBytes = reply.body.size();
        server().setReply("/v1/status", reply);

        StallMeter meter;
        const qint64 stall = watchedRefresh(monitor, meter);
        longest = std::max(longest, stall);
        stalls += stall;
        total += meter.elapsedNs();
        state.SetIterationTime(double(meter.elapsedNs()) / 1e9);
    }
    const bool failed = monitor.proxyStatus() == ProxyStatus::unreachable;
    if (failed != stoppedByTheLimit(feed) || monitor.services().size() != listed)
        state.SkipWithError("the refresh did not end as this feed should");
    const double iterations = double(std::max<benchmark::IterationCount>(1, state.iterations()));
    state.counters["services"] = double(monitor.services().size());
    state.counters["body_MB"] = double(bodyBytes) / 1e6;
    state.counters["longest_stall_ms"] = double(longest) / 1e6;
    state.counters["mean_stall_ms"] = double(stalls) / iterations / 1e6;
    state.counters["refresh_ms"] = double(total) / iterations / 1e6;
}
BENCHMARK(BM_FeedRefresh)
    ->ArgNames({"feed", "tabs"})
    ->ArgsProduct({{int(Feed::ordinary), int(Feed::nearLimit), int(Feed::nearLimitGzip), int(Feed::gzipBomb), int(Feed::nearLimitNestedGzip),
                    int(Feed::paddedNestedGzip), int(Feed::nestedGzipBomb)},
                   {0, 1}})
    ->Iterations(8)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The steps of a refresh of the 15.6 MB feed, one at a time on this thread.
enum class Step { inflate = 0, inflateBomb = 1, parse = 2, order = 3, detect = 4, publish = 5 };

// The body as the session takes it in: in pieces of its 64 KiB read buffer, a mebibyte of
// decoding at a time.
QByteArray inflated(const QByteArray &compressed)
{
    std::optional<HttpBodyDecoder> decoder = HttpBodyDecoder::forEncoding("gzip", StatusManager::statusFeedReplyLimit);
    QByteArray out;
    for (qsizetype at = 0; at < compressed.size(); at += 64 * 1024) {
        QByteArrayView piece = QByteArrayView(compressed).sliced(at, std::min<qsizetype>(64 * 1024, compressed.size() - at));
        do {
            qint64 budget = 1024 * 1024;
            if (decoder->feed(std::exchange(piece, {}), out, budget) != HttpBodyDecoder::Result::Ok)
                return out;
        } while (decoder->isHolding());
    }
    return out;
}

void BM_FeedStep(benchmark::State &state)
{
    const auto step = Step(state.range(0));
    const QByteArray body = feedDocument(Feed::nearLimit, 1);
    const QByteArray compressed = HttpTestServer::compress("gzip", body);
    // As much of a bomb as the limit lets in, and then some.
    const QByteArray bomb = HttpTestServer::compress("gzip", QByteArray(StatusManager::statusFeedReplyLimit + 1024 * 1024, 'x'));
    const ProxyResponse reply = std::get<ProxyResponse>(ProxyResponseDecoder::decode(body));
    const ProxyResponse before = std::get<ProxyResponse>(ProxyResponseDecoder::decode(feedDocument(Feed::nearLimit, 0)));
    const QSet<QString> disabled;
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const QHash<QString, ServiceStatus> previous = ChangeDetector::detect({before.services, disabled, {}, false, false, now}).previousStatuses;
    StatusManager monitor(StatusManager::StartMode::noTasks);
    StatusManagerTestAccess::setServices(monitor, before.services);

    for (auto _ : state) {
        switch (step) {
        case Step::inflate:
            benchmark::DoNotOptimize(inflated(compressed).size());
            break;
        case Step::inflateBomb:
            benchmark::DoNotOptimize(inflated(bomb).size());
            break;
        case Step::parse: {
            auto decoded = ProxyResponseDecoder::decode(body);
            benchmark::DoNotOptimize(std::get<ProxyResponse>(decoded).services.data());
            break;
        }
        case Step::order:
            benchmark::DoNotOptimize(ServiceOrder::arrange(reply.services, {QStringLiteral("Service 9999")}).data());
            break;
        case Step::detect: {
            // The statuses seen last, the manager's own to change, as a refresh hands them on.
            state.PauseTiming();
            QHash<QString, ServiceStatus> seen = previous;
            seen.detach();
            state.ResumeTiming();
            benchmark::DoNotOptimize(ChangeDetector::detect({reply.services, disabled, std::move(seen), false, false, now}).events.data());
            break;
        }
        case Step::publish: {
            // A list of new values each time, as every refresh brings; the one it replaces
            // goes with it.
            state.PauseTiming();
            auto fresh = std::get<ProxyResponse>(ProxyResponseDecoder::decode(body));
            state.ResumeTiming();
            StatusManagerTestAccess::setServices(monitor, std::move(fresh.services));
            break;
        }
        }
    }
    state.counters["body_MB"] = double(body.size()) / 1e6;
    state.counters["gzip_MB"] = double(compressed.size()) / 1e6;
}
BENCHMARK(BM_FeedStep)
    ->ArgName("step")
    ->DenseRange(int(Step::inflate), int(Step::publish))
    ->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // The tabs' controllers want a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    return runQtBenchmarks<QGuiApplication>(argc, argv);
}
