// An outage storm: one refresh of 10,000 services from a real HTTP server on 127.0.0.1 in
// which 3,334 are in a major outage, with alerts on, through the application's own alert path:
// the application delegate shows its alert card (offscreen platform, software scene graph)
// and every alert posts a desktop notification over the session bus.
//
// "first": the first refresh after launch (every outage is seen for the first time);
// "change": a refresh after one that found everything operational (the outages are also
// status changes, written to the embedded incident log).
//
// Reports the GUI thread's longest stall (the longest gap between two turns of its event loop)
// from the request until the notification server has answered every notification, the time
// to the end of the refresh and to the last answer, the alert windows alive at the end of the
// refresh's turn and after it, and the resident memory then.
//
// Run it under its own bus: dbus-run-session -- ./bench/alert_storm_bench
// It starts a notification server of its own (a second copy of this program) on that bus;
// with WEXLOBAR_BENCH_NOTIFICATION_SERVER=none there is none, and every notification fails.

#include "bench/QtBenchmarkMain.h"
#include "bench/StallMeter.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/NotificationTestServer.h"
#include "WexloBar/engine/ProxyResponseDecoder.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/DesktopNotificationCenter.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/UserDefaults.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/HostedStartupServices.h"
#include "WexloBar/ui/ViewEngine.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QQuickWindow>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <QCoroTask>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int serviceCount = 10000;
const QString alertWindowTitle = QStringLiteral("WexloBar Alert");

// Every third service, from the first: 3,334 of 10,000.
bool isDown(int index)
{
    return index % 3 == 0;
}

QByteArray document(bool withOutages)
{
    ProxyResponse response;
    response.lastUpdated = QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
    response.services.reserve(serviceCount);
    const auto &categories = ServiceCategories::allCases();
    for (int i = 0; i < serviceCount; ++i) {
        ProxyService s;
        s.name = QStringLiteral("Service %1").arg(i);
        s.status = QString::fromLatin1(withOutages && isDown(i) ? "major_outage" : "operational");
        s.message = QStringLiteral("Elevated error rates on the API for some customers in one region.");
        s.incidentURL = QStringLiteral("https://status.example.com/incidents/%1").arg(i);
        s.category = categories[std::size_t(i) % categories.size()];
        response.services.append(std::move(s));
    }
    return ProxyResponseDecoder::encode(response);
}

HttpTestServer::Reply reply(const QByteArray &body)
{
    HttpTestServer::Reply reply;
    reply.body = body;
    return reply;
}

int alertWindows()
{
    int count = 0;
    for (QWindow *window : QGuiApplication::allWindows()) {
        if (window->title() == alertWindowTitle)
            ++count;
    }
    return count;
}

long residentKB()
{
    QFile file(QStringLiteral("/proc/self/status"));
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : file.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    }
    return -1;
}

// The notification server: a second copy of this program, so that its work is not the
// GUI thread's.
class NotificationServerProcess
{
public:
    bool start()
    {
        if (qEnvironmentVariable("WEXLOBAR_BENCH_NOTIFICATION_SERVER") == QLatin1String("none"))
            return true;
        m_process.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--notification-server")});
        if (!m_process.waitForStarted())
            return false;
        QDBusConnectionInterface *bus = QDBusConnection::sessionBus().interface();
        for (int i = 0; i < 100; ++i) {
            if (bus->isServiceRegistered(DesktopNotificationCenter::serviceName))
                return true;
            QThread::msleep(50);
        }
        return false;
    }
    bool running() const { return m_process.state() == QProcess::Running; }
    ~NotificationServerProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.terminate();
        if (!m_process.waitForFinished(3000))
            m_process.kill();
    }

private:
    QProcess m_process;
};

int runNotificationServer(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    NotificationTestServer server(QDBusConnection::sessionBus());
    if (!server.isRegistered())
        return 1;
    return app.exec();
}

// The application's start-up with the real process-wide services (embedded store, the
// session bus's notifications) and a status manager whose refreshes the benchmark runs.
struct RunningApp
{
    HostedStartupServices services;
    std::unique_ptr<AppDelegate> delegate;

    RunningApp()
    {
        AppDelegate::Options options;
        options.services = &services;
        options.makeMonitor = [](QObject *parent) { return new StatusManager(StatusManager::StartMode::noTasks, parent); };
        delegate = std::make_unique<AppDelegate>(options);
        delegate->applicationDidFinishLaunching();
        // The sign-in task and what follows it run before the storm.
        QElapsedTimer settle;
        settle.start();
        while (settle.elapsed() < 300)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    }
    ~RunningApp()
    {
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
};

void BM_AlertStorm(benchmark::State &state)
{
    const bool afterOperational = state.range(0) == 1;
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        state.SkipWithError("run under dbus-run-session");
        return;
    }
    NotificationServerProcess notificationServer;
    if (!notificationServer.start()) {
        state.SkipWithError("the notification server did not start");
        return;
    }
    HttpTestServer proxy;
    qputenv("WEXLOBAR_PROXY_BASE", proxy.baseUrl().toUtf8());
    const QByteArray calm = document(false);
    const QByteArray storm = document(true);
    // Past the first run's defaults, so that every service is switched on.
    UserDefaults::standard().setBool(SettingsKeys::proxyDefaultsApplied, true);
    UserDefaults::standard().setBool(SettingsKeys::notificationsEnabled, true);

    qint64 stall = 0, refreshNs = 0, answeredNs = 0;
    int windowsAtEnd = 0, windowsAfter = 0, alerts = 0;
    long rss = 0;
    for (auto _ : state) {
        QApplication::setQuitOnLastWindowClosed(false);
        RunningApp app;
        StatusManager *monitor = app.delegate->monitor();
        monitor->setNotificationsEnabled(true);
        if (afterOperational) {
            proxy.setReply("/v1/status", reply(calm));
            QCoro::waitFor(monitor->refresh());
        }
        proxy.setReply("/v1/status", reply(storm));
        alerts = 0;
        QObject counter;
        QObject::connect(monitor, &StatusManager::alertServiceNameChanged, &counter, [&] { ++alerts; });

        StallMeter meter;
        QElapsedTimer clock;
        QEventLoop loop;
        clock.start();
        meter.start();
        startTaskNow([&]() -> QCoro::Task<> {
            co_await monitor->refresh();
            refreshNs = clock.nsecsElapsed();
            windowsAtEnd = alertWindows();
            rss = residentKB();
            // Notifications go out one after another: the answer to one more means every
            // alert's has come.
            NotificationRequest marker;
            marker.identifier = QStringLiteral("bench-marker");
            marker.title = QStringLiteral("marker");
            DesktopNotificationCenter::current().add(marker, [&](std::optional<QString>) {
                answeredNs = clock.nsecsElapsed();
                loop.quit();
            });
        });
        loop.exec();
        stall = meter.stopNs();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        windowsAfter = alertWindows();
        state.SetIterationTime(double(answeredNs) / 1e9);
    }
    if (alerts != (serviceCount + 2) / 3)
        state.SkipWithError("the refresh did not raise an alert for each of the 3,334 outages");
    state.SetLabel(notificationServer.running() ? "notification server answering" : "no notification server");
    state.counters["alerts"] = double(alerts);
    state.counters["longest_stall_ms"] = double(stall) / 1e6;
    state.counters["refresh_ms"] = double(refreshNs) / 1e6;
    state.counters["all_answered_ms"] = double(answeredNs) / 1e6;
    state.counters["alert_windows_at_end"] = double(windowsAtEnd);
    state.counters["alert_windows_after"] = double(windowsAfter);
    state.counters["rss_at_end_MB"] = double(rss) / 1024.0;
}
BENCHMARK(BM_AlertStorm)->ArgName("after_operational")->Arg(0)->Arg(1)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    if (argc > 1 && qstrcmp(argv[1], "--notification-server") == 0)
        return runNotificationServer(argc, argv);

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    qputenv("QT_QUICK_BACKEND", "software");
    QQuickWindow::setGraphicsApi(QSGRendererInterface::Software);
    ViewEngine::configureProcess();
    return runQtBenchmarks<QApplication>(argc, argv);
}
