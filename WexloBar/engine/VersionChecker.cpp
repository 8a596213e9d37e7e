#include "WexloBar/engine/VersionChecker.h"

#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/HttpSession.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

#include <chrono>

namespace {

bool isWebAddress(const QString &text)
{
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme(); // lower-cased by QUrl
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https"))
        && !url.host().isEmpty();
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Compares two runs of digits by value without overflowing: leading zeros dropped, then the
// longer run is larger, then the first differing digit decides.
int compareDigitRuns(QStringView left, QStringView right)
{
    auto stripZeros = [](QStringView run) {
        qsizetype i = 0;
        while (i + 1 < run.size() && run.at(i) == QLatin1Char('0'))
            ++i;
        return run.sliced(i);
    };
    left = stripZeros(left);
    right = stripZeros(right);
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    for (qsizetype i = 0; i < left.size(); ++i) {
        if (left.at(i) != right.at(i))
            return left.at(i) < right.at(i) ? -1 : 1;
    }
    return 0;
}

} // namespace

std::optional<VersionManifest> VersionManifest::decode(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();

    const QJsonValue latest = object.value(QLatin1String("latestVersion"));
    const QJsonValue critical = object.value(QLatin1String("critical"));
    const QJsonValue download = object.value(QLatin1String("downloadURL"));
    const QJsonValue notes = object.value(QLatin1String("releaseNotes"));
    if (!latest.isString() || !critical.isBool() || !download.isString())
        return std::nullopt;
    if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
        return std::nullopt;
    // The address is handed to the banner and the overlay to open; only web addresses may be.
    if (!isWebAddress(download.toString()))
        return std::nullopt;

    VersionManifest manifest;
    manifest.latestVersion = latest.toString();
    manifest.critical = critical.toBool();
    manifest.downloadURL = download.toString();
    if (notes.isString())
        manifest.releaseNotes = notes.toString();
    return manifest;
}

namespace VersionOrder {

int compare(const QString &left, const QString &right)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        if (isDigit(left.at(i)) && isDigit(right.at(j))) {
            qsizetype iEnd = i;
            while (iEnd < left.size() && isDigit(left.at(iEnd)))
                ++iEnd;
            qsizetype jEnd = j;
            while (jEnd < right.size() && isDigit(right.at(jEnd)))
                ++jEnd;
            const int order = compareDigitRuns(QStringView(left).sliced(i, iEnd - i), QStringView(right).sliced(j, jEnd - j));
            if (order != 0)
                return order;
            i = iEnd;
            j = jEnd;
            continue;
        }
        if (left.at(i) != right.at(j))
            return left.at(i) < right.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    const bool leftEnded = i >= left.size();
    const bool rightEnded = j >= right.size();
    if (leftEnded && rightEnded)
        return 0;
    return leftEnded ? -1 : 1;
}

} // namespace VersionOrder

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
    const QUrl url(BuildSettings::apiBase() + QStringLiteral("/api/version"), QUrl::StrictMode);
    if (!url.isValid() || url.scheme().isEmpty())
        co_return UpdateState::upToDate();

    const QString running = QCoreApplication::instance() ? QCoreApplication::applicationVersion() : QString();
    if (running.isEmpty())
        co_return UpdateState::upToDate();

    QPointer<VersionChecker> self(this);
    const HttpResponse response = co_await m_session->get(url, cancellation);
    if (!self || response.isTransportFailure() || response.statusCode != 200)
        co_return UpdateState::upToDate();

    const auto manifest = VersionManifest::decode(response.body);
    if (!manifest)
        co_return UpdateState::upToDate();
    co_return evaluate(running, *manifest);
}
