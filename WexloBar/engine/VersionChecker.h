#pragma once

#include "WexloBar/engine/StatusManagerTypes.h"
#include "WexloBar/engine/VersionManifest.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class HttpCancellation;
class HttpSession;

// What a check learnt: the outcome, and whether an answer could be had at all.
struct VersionCheckResult
{
    UpdateState state;   // upToDate when the check failed
    bool failed = false; // no running version, a bad address, a transport error, a status
                         // other than 200 or an undecodable manifest
};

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
    // The same check, telling a failure from an up-to-date answer: a check the user asked for
    // says which it was.
    QCoro::Task<VersionCheckResult> checkReportingFailure(QPointer<HttpCancellation> cancellation = {});

    // The outcome for a running version and a manifest.
    static UpdateState evaluate(const QString &runningVersion, const VersionManifest &manifest);

private:
    HttpSession *m_session;
};
