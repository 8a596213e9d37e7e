#pragma once

#include "tests/support/HttpTestServer.h"
#include "tests/support/QmlTestHarness.h"
#include "tests/support/StatusManagerTestAccess.h"
#include "tests/support/TestHostedServices.h"
#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/engine/ProxyResponseDecoder.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/platform/UrlOpener.h"

#include <QAbstractItemModel>
#include <QCoreApplication>
#include <QSignalSpy>

#include <memory>

// One service of that category, operational unless told otherwise.
inline ProxyService in(ServiceCategory category, const QString &name, const QString &status = QStringLiteral("operational"))
{
    return makeService(name, status, category);
}

// Every model signal a list view reacts to, counted.
struct ModelSignals
{
    explicit ModelSignals(QAbstractItemModel *model)
        : inserted(model, &QAbstractItemModel::rowsInserted), removed(model, &QAbstractItemModel::rowsRemoved),
          moved(model, &QAbstractItemModel::rowsMoved), changed(model, &QAbstractItemModel::dataChanged),
          resets(model, &QAbstractItemModel::modelReset), layouts(model, &QAbstractItemModel::layoutChanged)
    {
    }
    // Starts counting afresh; what came so far must have been row changes only.
    void clear()
    {
        EXPECT_EQ(resets.size(), 0);
        EXPECT_EQ(layouts.size(), 0);
        for (QSignalSpy *spy : {&inserted, &removed, &moved, &changed, &resets, &layouts})
            spy->clear();
    }
    QSignalSpy inserted, removed, moved, changed, resets, layouts;
};

// A real store and sign-in for the record keepers, a real HTTP server on 127.0.0.1 standing in
// for the status proxy and the maker API, a test clock, a recording link opener and, for view
// tests, a QML harness whose StatusManager talks to that server.
class ServicesTest : public HostedServicesTest
{
protected:
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        clock = &useTestClock(QDateTime(QDate(2025, 1, 6), QTime(12, 0), Qt::UTC));
        qputenv("WEXLOBAR_PROXY_BASE", server.baseUrl().toUtf8());
        qputenv("WEXLOBAR_API_BASE", server.baseUrl().toUtf8());
        qunsetenv("WEXLOBAR_API_KEY");
        // Past the first run: every listed service starts switched on.
        defaults->setBool(SettingsKeys::proxyDefaultsApplied, true);
        signIn(QStringLiteral("device-1"));
        UrlOpener::setCurrent(&opener);
    }

    void TearDown() override
    {
        if (harness) {
            StatusManager &m = harness->monitor();
            waitUntil([&m] { return !m.isRefreshing(); }, std::chrono::seconds(5));
        }
        harness.reset();
        UrlOpener::setCurrent(nullptr);
        qunsetenv("WEXLOBAR_PROXY_BASE");
        qunsetenv("WEXLOBAR_API_BASE");
        HostedServicesTest::TearDown();
    }

    QmlTestHarness &views()
    {
        if (!harness)
            harness = std::make_unique<QmlTestHarness>();
        return *harness;
    }

    // The proxy's next reply lists these services.
    void serve(const QList<ProxyService> &services)
    {
        HttpTestServer::Reply reply;
        reply.body = ProxyResponseDecoder::encode(
            {clock->now().toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")), services});
        server.setReply("/v1/status", reply);
    }
    void serveFailure()
    {
        HttpTestServer::Reply reply;
        reply.status = 500;
        reply.body = "{}";
        server.setReply("/v1/status", reply);
    }
    // One real refresh of the harness's StatusManager against the server.
    void refresh() { runTask(views().monitor().refresh()); }
    // Serves the services, refreshes for real and lets the view settle.
    void show(const QList<ProxyService> &services)
    {
        serve(services);
        refresh();
        views().settle(std::chrono::milliseconds(50));
    }

    // A tab view of this module on the harness's StatusManager, in a window of `size`.
    QQuickItem *loadTab(const QString &typeName, QSize size)
    {
        QQuickItem *root = views().loadView(QStringLiteral("WexloBar.Services"), typeName, views().withMonitor(), size);
        views().settle();
        return root;
    }
    // The loaded tab's controller (its `controller` property).
    template <typename Controller>
    Controller *tabController() const
    {
        return qobject_cast<Controller *>(harness->rootObject()->property("controller").value<QObject *>());
    }

    // How often a usage event reached the store.
    qint64 taps(AnalyticsEvent event)
    {
        const DocumentSnapshot doc = storedDocument(QStringLiteral("feature_analytics"), AnalyticsEvents::rawValue(event));
        if (!doc.exists)
            return 0;
        const std::optional<FieldValue> total = doc.field(QStringLiteral("totalTaps"));
        return total ? total->integerValue().value_or(0) : 0;
    }
    bool waitForTaps(AnalyticsEvent event, qint64 count)
    {
        return waitUntil([&] { return taps(event) >= count; }, std::chrono::seconds(3));
    }

    static ProxyService service(const QString &name, const QString &status, const QString &message = {},
                                std::optional<QList<ServiceComponent>> components = std::nullopt)
    {
        ProxyService s = makeService(name, status);
        s.message = message;
        s.incidentURL = QStringLiteral("https://status.example.com/incidents/") + QString(name).replace(QLatin1Char(' '), QLatin1Char('-'));
        s.components = std::move(components);
        return s;
    }

    HttpTestServer server;
    TestClock *clock = nullptr;
    RecordingUrlOpener opener;
    std::unique_ptr<QmlTestHarness> harness;
};
