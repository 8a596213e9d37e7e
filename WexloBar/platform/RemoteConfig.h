#pragma once

#include "WexloBar/platform/HostedServiceError.h"

#include <QDateTime>
#include <QHash>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

// The remote-configuration client: in-app defaults, a minimum fetch interval,
// fetch-and-activate and the string value of a key.
class RemoteConfig
{
public:
    enum class FetchStatus {
        fetchedAndActivated, // new values were fetched and are now active
        usedCachedValues,    // fetched within the minimum interval: the active values stay
    };

    virtual ~RemoteConfig() = default;

    virtual void setDefaults(const QHash<QString, QString> &defaults) = 0;
    virtual void setMinimumFetchInterval(std::chrono::seconds interval) = 0;
    // Throws HostedServiceError when the values cannot be fetched; the active values stay.
    virtual QCoro::Task<FetchStatus> fetchAndActivate() = 0;
    // The activated value of `key`, else its in-app default, else the empty text.
    virtual QString stringValue(const QString &key) const = 0;
};

// The embedded client: the values live in a JSON object in <config>/WexloBar/remote-config.json
// (a string value is taken as it stands, any other JSON value as its compact JSON text). An
// absent file is a fetch with no values: the defaults stay. The file is small and read on the
// calling thread.
class FileRemoteConfig final : public RemoteConfig
{
public:
    explicit FileRemoteConfig(QString filePath);

    QString filePath() const { return m_filePath; }

    void setDefaults(const QHash<QString, QString> &defaults) override;
    void setMinimumFetchInterval(std::chrono::seconds interval) override;
    QCoro::Task<FetchStatus> fetchAndActivate() override;
    QString stringValue(const QString &key) const override;

private:
    QString m_filePath;
    QHash<QString, QString> m_defaults;
    QHash<QString, QString> m_active;
    std::chrono::seconds m_minimumFetchInterval{43200};
    std::optional<QDateTime> m_lastFetch;
};
