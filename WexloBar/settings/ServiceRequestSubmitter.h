#pragma once

#include "WexloBar/engine/ServiceRequestRecord.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <exception>

// Files custom-service requests in the document store's "user_requests" collection, at most
// one per local calendar day on this installation. Lives on the GUI thread; like an actor,
// each stretch of submit() between two waits runs alone.
class ServiceRequestSubmitter : public QObject
{
    Q_OBJECT
public:
    // A refusal, thrown before anything is written.
    class SubmitError : public std::exception
    {
    public:
        enum class Code { dailyLimitReached, emptyName };

        explicit SubmitError(Code code);

        Code code() const { return m_code; }
        QString errorDescription() const;
        const char *what() const noexcept override { return m_what.constData(); }
        bool operator==(const SubmitError &other) const { return m_code == other.m_code; }

    private:
        Code m_code;
        QByteArray m_what;
    };

    static inline const QString &collection = ServiceRequestRecord::collection;
    // The date of the last request the store accepted.
    static inline const QString lastRequestKey = QStringLiteral("lastServiceRequestDate");

    explicit ServiceRequestSubmitter(QObject *parent = nullptr);

    // The process-wide submitter, created on first use.
    static ServiceRequestSubmitter &shared();

    // True when a date is stored under lastRequestKey and it falls on today's local calendar
    // day. An absent key or a value of another type is no request today.
    bool hasSubmittedToday() const;
    // True from the start of a submission's write until the store has answered.
    bool isSubmitting() const { return m_submitting; }

    // Writes one request: "serviceName" and "statusPageURL" as given (nothing is trimmed),
    // "requestedAt", "deviceID" (the signed-in user's id, else "unknown") and "status"
    // "pending". Throws SubmitError (the daily limit first, then an empty name) or the store's
    // own error unchanged; only a write the store accepted stamps today's date. A submission
    // that starts while another is still writing counts as today's second.
    QCoro::Task<> submit(QString serviceName, QString statusPageURL);

private:
    bool m_submitting = false;
};
