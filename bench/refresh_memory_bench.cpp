// Resident memory of the engine with 150 services after 100 and 400 refreshes through HTTP,
// against a small server on 127.0.0.1 in the same process. Prints VmRSS from /proc/self/status,
// the heap in use, and how long the document store still needs for the incident-log writes the
// refreshes left waiting (writes slower than refreshes pile up in memory until they ran).

#include "bench/QtBenchmarkMain.h"
#include "WexloBar/engine/ProxyResponseDecoder.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>

#include <malloc.h>

namespace {

long statusField(const char *field)
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// Bytes in use on the GUI thread's heap (glibc's main arena).
long heapInUseKB()
{
    return long(mallinfo2().uordblks / 1024);
}

// Answers every request with the current document and closes the connection.
class StatusServer : public QTcpServer
{
public:
    QByteArray body;

    StatusServer()
    {
        listen(QHostAddress::LocalHost, 0);
        connect(this, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *socket = nextPendingConnection()) {
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
                connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                    m_pending[socket] += socket->readAll();
                    if (!m_pending[socket].contains("\r\n\r\n"))
                        return;
                    m_pending.remove(socket);
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: "
                                  + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                    socket->disconnectFromHost();
                });
            }
        });
    }

private:
    QHash<QTcpSocket *, QByteArray> m_pending;
};

QByteArray document(int count, int variant)
{
    static const char *const statuses[] = {"operational", "degraded", "partial_outage", "major_outage"};
    ProxyResponse response;
    response.lastUpdated = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    const auto &categories = ServiceCategories::allCases();
    for (int i = 0; i < count; ++i) {
        ProxyService s;
        s.name = QStringLiteral("Service %1").arg(i);
        s.status = QString::fromLatin1(i % 10 == 0 ? statuses[(i / 10 + variant) % 4] : "operational");
        s.message = QStringLiteral("Elevated error rates on the API for some customers in one region.");
        s.incidentURL = QStringLiteral("https://status.example.com/incidents/%1").arg(i);
        s.category = categories[std::size_t(i) % categories.size()];
        if (i % 5 == 0)
            s.components = QList<ServiceComponent>{{QStringLiteral("API"), s.status}, {QStringLiteral("Dashboard"), QStringLiteral("operational")}};
        response.services.append(std::move(s));
    }
    return ProxyResponseDecoder::encode(response);
}

void BM_MemoryAfterRefreshes(benchmark::State &state)
{
    constexpr int services = 150;
    const int refreshes = int(state.range(0));
    for (auto _ : state) {
        StatusServer server;
        qputenv("WEXLOBAR_PROXY_BASE", QStringLiteral("http://127.0.0.1:%1").arg(server.serverPort()).toUtf8());
        const long before = statusField("VmRSS");

        // Past the first run, so every service takes part in the change detection.
        UserDefaults::standard().setBool(SettingsKeys::proxyDefaultsApplied, true);
        StatusManager monitor(StatusManager::StartMode::noTasks);
        monitor.setNotificationsEnabled(false); // no desktop notifications from a benchmark
        server.body = document(services, 0);
        QCoro::waitFor(monitor.refresh());
        const long afterFirst = statusField("VmRSS");
        const long heapFirst = heapInUseKB();

        for (int i = 1; i < refreshes; ++i) {
            server.body = document(services, i); // a tenth of the services change each time
            QCoro::waitFor(monitor.refresh());
        }
        QCoreApplication::processEvents();
        const long after = statusField("VmRSS");
        const long heapAfter = heapInUseKB();

        // The store runs its calls one after another: a read answered means every write
        // asked for before it has run.
        QElapsedTimer drain;
        drain.start();
        QCoro::waitFor(HostedServices::documentStore().getDocument({QStringLiteral("incidents"), QStringLiteral("none")}));
        const qint64 drainMs = drain.elapsed();

        std::printf("services %lld, events in history %lld, proxy state %d\n", static_cast<long long>(monitor.services().size()),
                    static_cast<long long>(monitor.incidentHistory().size()), int(monitor.proxyStatus()));
        std::printf("VmRSS before the manager %ld kB, after the first refresh %ld kB, after %d refreshes %ld kB (peak VmHWM %ld kB)\n",
                    before, afterFirst, refreshes, after, statusField("VmHWM"));
        std::printf("heap in use after the first refresh %ld kB, after %d refreshes %ld kB; waiting store writes done %lld ms later\n",
                    heapFirst, refreshes, heapAfter, static_cast<long long>(drainMs));
        state.counters["rss_before_kB"] = double(before);
        state.counters["rss_first_kB"] = double(afterFirst);
        state.counters["rss_last_kB"] = double(after);
        state.counters["growth_kB"] = double(after - afterFirst);
        state.counters["heap_growth_kB"] = double(heapAfter - heapFirst);
        state.counters["store_backlog_ms"] = double(drainMs);
    }
}
BENCHMARK(BM_MemoryAfterRefreshes)->Arg(100)->Arg(400)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    return runQtBenchmarks(argc, argv);
}
