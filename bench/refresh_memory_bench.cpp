// Resident memory of the engine with 150 services after 100 refreshes through HTTP, against a
// small server on 127.0.0.1 in the same process. Prints VmRSS from /proc/self/status.

#include "WexloBar/engine/ProxyResponseDecoder.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QCoreApplication>
#include <QFile>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <cstdio>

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

void BM_MemoryAfter100Refreshes(benchmark::State &state)
{
    constexpr int services = 150;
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

        for (int i = 1; i < 100; ++i) {
            server.body = document(services, i); // a tenth of the services change each time
            QCoro::waitFor(monitor.refresh());
        }
        QCoreApplication::processEvents();
        const long after = statusField("VmRSS");

        std::printf("services %lld, events in history %lld, proxy state %d\n", static_cast<long long>(monitor.services().size()),
                    static_cast<long long>(monitor.incidentHistory().size()), int(monitor.proxyStatus()));
        std::printf("VmRSS before the manager %ld kB, after the first refresh %ld kB, after 100 refreshes %ld kB (peak VmHWM %ld kB)\n",
                    before, afterFirst, after, statusField("VmHWM"));
        state.counters["rss_before_kB"] = double(before);
        state.counters["rss_first_kB"] = double(afterFirst);
        state.counters["rss_100_kB"] = double(after);
        state.counters["growth_kB"] = double(after - afterFirst);
    }
}
BENCHMARK(BM_MemoryAfter100Refreshes)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    // Everything the engine writes (settings, crash log, document store) goes to a folder of
    // its own, never the user's.
    QTemporaryDir home;
    qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home.path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home.path() + QStringLiteral("/cache")).toUtf8());
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("WexloBar"));

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
