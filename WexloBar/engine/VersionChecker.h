#pragma once

#include "WexloBar/engine/StatusManagerTypes.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class HttpCancellation;
class HttpSession;

// The maker's version manifest, "/api/version".
struct VersionManifest
{
    QString latestVersion;
    bool critical = false;
    QString downloadURL;
    std::optional<QString> releaseNotes;

    // Strict: "latestVersion" and "downloadURL" strings and "critical" a JSON boolean are
    // required; "releaseNotes" may be missing or null. A "downloadURL" that is not an http or
    // https address counts as missing, so the manifest fails. Other keys are ignored.
    static std::optional<VersionManifest> decode(const QByteArray &body);
};

namespace VersionOrder {
// Numeric text comparison: runs of decimal digits compare by value, everything else by
// character value; a text that ends first orders first ("1.2" < "1.2.0"). No locale, case
// significant. Negative, zero or positive as `left` orders before, with or after `right`.
int compare(const QString &left, const QString &right);
} // namespace VersionOrder

// Checks the application's own version against the manifest. Keeps nothing between checks;
// checks may run side by side.
class VersionChecker : public QObject
{
    Q_OBJECT
public:
    // The longest a whole check may take, however slowly the server answers.
    static constexpr std::chrono::milliseconds resourceTimeout{15000};

    explicit VersionChecker(QObject *parent = nullptr);

    // Never fails: every failure (bad address, no running version, transport error, a status
    // other than 200, an undecodable manifest) gives upToDate. Sends nothing when the running
    // version is unknown.
    QCoro::Task<UpdateState> check(QPointer<HttpCancellation> cancellation = {});

    // The outcome for a running version and a manifest.
    static UpdateState evaluate(const QString &runningVersion, const VersionManifest &manifest);

private:
    HttpSession *m_session;
};
