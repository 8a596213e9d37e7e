#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// Keeps one record per installation in "installs"/<user id> (first and last seen, version)
// and a copy of the install date in the user defaults for when the store cannot be reached.
class InstallTracker : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    static InstallTracker &shared();

    static constexpr const char *installedAtKey = "installedAt";

    // The install date; never fails. Store failures are recorded with the crash reporter and
    // answered from the cached date, else with the current time.
    QCoro::Task<QDateTime> resolveInstallDate();
    // Reads the record and creates or refreshes it; store failures are thrown.
    QCoro::Task<QDateTime> fetchOrRecordInstall(QString deviceId);
    // The date under "installedAt", or no value when absent or of another type.
    std::optional<QDateTime> cachedInstallDate() const;
    // The current user's id, or the empty text (with a console warning) before sign-in.
    QString currentDeviceId() const;
};
