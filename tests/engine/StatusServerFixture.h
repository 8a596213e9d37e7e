/*
 * Provides a fixture that runs a real StatusManager against a local HttpTestServer, using a test
 * clock. SetUp points both base-URL environment variables at the server and pins the application
 * version. It also serves a manifest with that same version, so version checks find nothing newer
 * unless a test serves another one. Tests first call makeMonitor and then set replies with serve,
 * serveStatus or serveManifest before calling refresh. TearDown waits for any refresh to end
 * before destroying the manager, then restores the process-wide state.
 */
#pragma once

#include "tests/support/HttpTestServer.h"
#include "tests/support/StatusManagerTestAccess.h"
#include "tests/support/TestEnvironment.h"
#include "WexloBar/engine/ProxyResponseDecoder.h"
#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/engine/StatusMonitor.h"

#include <QCoreApplication>

#include <initializer_list>
#include <memory>
#include <utility>

// A real StatusManager pointed at a real HTTP server on 127.0.0.1 for both the status proxy
// and the maker API, with a test clock.
class StatusServerTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        clock = &useTestClock(QDateTime(QDate(2025, 1, 6), QTime(12, 0), Qt::UTC));
        // Both variables are set here, so they are already in place when a test later calls
        // makeMonitor.
        qputenv("WEXLOBAR_PROXY_BASE", server.baseUrl().toUtf8());
        qputenv("WEXLOBAR_API_BASE", server.baseUrl().toUtf8());
        // The application version is process-wide, so it is saved here and restored in TearDown.
        savedVersion = QCoreApplication::applicationVersion();
        QCoreApplication::setApplicationVersion(QStringLiteral("1.0.0"));
        serveManifest("1.0.0");
    }

    void TearDown() override
    {
        // Let the manager's work in flight end before it goes.
        if (monitor)
            waitUntil([this] { return !monitor->isRefreshing(); }, std::chrono::seconds(5));
        monitor.reset();
        QCoreApplication::setApplicationVersion(savedVersion);
        qunsetenv("WEXLOBAR_PROXY_BASE");
        qunsetenv("WEXLOBAR_API_BASE");
        IsolatedTest::TearDown();
    }

    // Each call destroys any previous manager and replaces it, and the default mode is noTasks.
    StatusManager &makeMonitor(StatusManager::StartMode mode = StatusManager::StartMode::noTasks)
    {
        monitor = std::make_unique<StatusManager>(mode);
        return *monitor;
    }

    // Past the first run, so that every service starts switched on.
    void skipFirstRun() { defaults->setBool(SettingsKeys::proxyDefaultsApplied, true); }

    // Converting to UTC first makes the literal 'Z' suffix true for any input zone, and the format
    // drops milliseconds.
    static QString stamp(const QDateTime &at) { return at.toUTC().toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'")); }
    QString freshStamp() const { return stamp(clock->now()); }

    static QList<ProxyService> withStatuses(std::initializer_list<std::pair<const char *, const char *>> entries)
    {
        QList<ProxyService> list;
        // Services are appended in the order the pairs are given.
        for (const auto &[name, status] : entries)
            list.append(makeService(QString::fromUtf8(name), QString::fromUtf8(status)));
        return list;
    }

    void serve(const QList<ProxyService> &services, const QString &lastUpdated = {})
    {
        HttpTestServer::Reply reply;
        // An empty lastUpdated means "now" on the test clock, so a plain serve call always looks
        // current.
        reply.body = ProxyResponseDecoder::encode({lastUpdated.isEmpty() ? freshStamp() : lastUpdated, services});
        server.setReply("/v1/status", reply);
    }
    void serve(std::initializer_list<std::pair<const char *, const char *>> entries) { serve(withStatuses(entries)); }

    void serveStatus(int status, const QByteArray &body = "{}")
    {
        HttpTestServer::Reply reply;
        reply.status = status;
        reply.body = body;
        server.setReply("/v1/status", reply);
    }

    void serveManifest(const char *latest, bool critical = false)
    {
        HttpTestServer::Reply reply;
        // The latest version is spliced into the JSON without escaping, so it must be plain
        // version text, and critical is written as a JSON boolean.
        reply.body = QByteArrayLiteral("{\"latestVersion\":\"") + latest + "\",\"critical\":" + (critical ? "true" : "false")
            + ",\"downloadURL\":\"https://example.com/download\"}";
        server.setReply("/api/version", reply);
    }

    // This requires makeMonitor to have been called first, and it blocks until the refresh task
    // ends.
    void refresh() { runTask(monitor->refresh()); }

    static QStringList namesOf(const QList<ProxyService> &services)
    {
        QStringList names;
        for (const ProxyService &s : services)
            names.append(s.name);
        return names;
    }

    HttpTestServer server;
    TestClock *clock = nullptr;
    std::unique_ptr<StatusManager> monitor;
    QString savedVersion;
};
