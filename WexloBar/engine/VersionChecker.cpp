#include "WexloBar/engine/VersionChecker.h"

#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/http/HttpSession.h"

#include <QCoreApplication>
#include <QUrl>

#include <chrono>

VersionChecker::VersionChecker(QObject *parent) : QObject(parent)
{
    HttpSession::Config config;
    config.requestTimeout = std::chrono::seconds(10);
    // The request time-out only ends a transfer that stands still; a server that sends a byte
    // now and then would keep the check, and the polling loop that awaits it in line, waiting
    // without end. The whole check may take 15 s, as the status fetch may: a manifest is a few
    // hundred bytes, and the next poll is at least two minutes away.
    config.resourceTimeout = resourceTimeout;
    m_session = new HttpSession(config, this);
}

UpdateState VersionChecker::evaluate(const QString &runningVersion, const VersionManifest &manifest)
{
    if (VersionOrder::compare(runningVersion, manifest.latestVersion) >= 0)
        return UpdateState::upToDate(); // never a downgrade
    const QString notes = manifest.releaseNotes.value_or(QString());
    return manifest.critical ? UpdateState::required(manifest.downloadURL, notes)
                             : UpdateState::available(manifest.downloadURL, notes);
}

QCoro::Task<UpdateState> VersionChecker::check(QPointer<HttpCancellation> cancellation)
{
    const VersionCheckResult result = co_await checkReportingFailure(std::move(cancellation));
    co_return result.state;
}

QCoro::Task<VersionCheckResult> VersionChecker::checkReportingFailure(QPointer<HttpCancellation> cancellation)
{
    const VersionCheckResult failed{UpdateState::upToDate(), true};
    const QUrl url(BuildSettings::apiBase() + QStringLiteral("/api/version"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        co_return failed;

    const QString running = QCoreApplication::instance() ? QCoreApplication::applicationVersion() : QString();
    if (running.isEmpty())
        co_return failed;

    QPointer<VersionChecker> self(this);
    HttpRequest request;
    request.url = url;
    request.maxBodyBytes = BuildSettings::makerApiReplyLimit;
    const HttpResponse response = co_await m_session->send(std::move(request), cancellation);
    if (!self || response.isTransportFailure() || response.statusCode != 200)
        co_return failed;

    const auto manifest = VersionManifest::decode(response.body);
    if (!manifest)
        co_return failed;
    co_return VersionCheckResult{evaluate(running, *manifest), false};
}
