/*
 * Builds a hosted-service error and converts it into the crash reporter's domain, numeric code and
 * message.
 */
#include "WexloBar/platform/HostedServiceError.h"

// m_what copies m_message as UTF-8; this works because m_message is declared, and so initialised,
// before it.
HostedServiceError::HostedServiceError(QString domain, Code code, QString message)
    : m_domain(std::move(domain)), m_code(code), m_message(std::move(message)), m_what(m_message.toUtf8())
{
}

ReportedError HostedServiceError::toReportedError() const
{
    // The code is recorded as its enumerator's position, for example notFound as 1.
    return {m_domain, int(m_code), m_message};
}
