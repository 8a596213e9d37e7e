/*
 * Implements the remote-configuration client over a local JSON file. fetchAndActivate reads the
 * file at most once per minimum interval and replaces the active values wholesale. stringValue
 * looks in the active values before the defaults. A read or parse failure throws
 * HostedServiceError before any state changes, so the active values and the last fetch time stay.
 */
#include "WexloBar/platform/RemoteConfig.h"

#include "WexloBar/platform/Clock.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {
const QString kDomain = QStringLiteral("RemoteConfig");
}

FileRemoteConfig::FileRemoteConfig(QString filePath) : m_filePath(std::move(filePath)) {}

void FileRemoteConfig::setDefaults(const QHash<QString, QString> &defaults)
{
    m_defaults = defaults;
}

void FileRemoteConfig::setMinimumFetchInterval(std::chrono::seconds interval)
{
    m_minimumFetchInterval = interval;
}

QCoro::Task<RemoteConfig::FetchStatus> FileRemoteConfig::fetchAndActivate()
{
    const QDateTime now = Clock::current().now();
    // With the default 43200 s (12 h): a fetch at 10:00 and another at 21:59 give secsTo 43140 <
    // 43200, so cached. A failed fetch never sets m_lastFetch, so the next call tries the file
    // again.
    if (m_lastFetch && m_lastFetch->secsTo(now) < m_minimumFetchInterval.count())
        co_return FetchStatus::usedCachedValues;

    QHash<QString, QString> values;
    QFile file(m_filePath);
    if (file.exists()) {
        if (!file.open(QIODevice::ReadOnly))
            throw HostedServiceError(kDomain, HostedServiceError::Code::unavailable,
                                     QStringLiteral("cannot read %1: %2").arg(m_filePath, file.errorString()));
        QJsonParseError error{};
        const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            throw HostedServiceError(kDomain, HostedServiceError::Code::dataLoss,
                                     QStringLiteral("%1 does not hold a JSON object").arg(m_filePath));
        const QJsonObject object = document.object();
        // A null value matches no branch and is skipped, so that key falls back to its default.
        for (auto it = object.begin(); it != object.end(); ++it) {
            const QJsonValue value = it.value();
            if (value.isString())
                values.insert(it.key(), value.toString());
            else if (value.isObject())
                values.insert(it.key(), QString::fromUtf8(QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact)));
            else if (value.isArray())
                values.insert(it.key(), QString::fromUtf8(QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)));
            else if (value.isBool())
                values.insert(it.key(), value.toBool() ? QStringLiteral("true") : QStringLiteral("false"));
            else if (value.isDouble())
                values.insert(it.key(), QString::fromUtf8(QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact)).mid(1).chopped(1));
        }
    }
    // Replaced as a whole: a key dropped from the file reverts to its default after the next
    // fetch.
    m_active = values;
    m_lastFetch = now;
    co_return FetchStatus::fetchedAndActivated;
}

QString FileRemoteConfig::stringValue(const QString &key) const
{
    // An active value wins even when it is empty; the default is used only for an absent key.
    if (auto it = m_active.constFind(key); it != m_active.constEnd())
        return *it;
    return m_defaults.value(key);
}
