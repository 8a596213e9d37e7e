#pragma once

#include "WexloBar/platform/CrashReporter.h"

#include <QString>

#include <exception>

// A failure of one of the hosted-services clients (authentication, document store, remote
// configuration). Thrown out of their coroutines; callers decide what the user sees.
class HostedServiceError : public std::exception
{
public:
    enum class Code {
        invalidArgument, // a path, field name or value the store does not accept
        notFound,        // update of a missing document
        unavailable,     // the store or service cannot be reached or opened
        dataLoss,        // stored data that cannot be read back
        internal,
    };

    HostedServiceError(QString domain, Code code, QString message);

    const QString &domain() const { return m_domain; }
    Code code() const { return m_code; }
    const QString &message() const { return m_message; }
    const char *what() const noexcept override { return m_what.constData(); }

    // The form the crash reporter records.
    ReportedError toReportedError() const;

private:
    QString m_domain;
    Code m_code;
    QString m_message;
    QByteArray m_what;
};
