/*
 * Implements the loading, error and cooling-down state that the maker-API clients share, and the
 * mapping of a failed outcome onto that state.
 */
#include "WexloBar/insights/MakerApiClient.h"

MakerApiClient::MakerApiClient(QString connectionFailureText, QString path, std::chrono::milliseconds requestTimeout,
                               std::chrono::milliseconds resourceTimeout, QObject *parent)
    : QObject(parent),
      m_connectionFailureText(std::move(connectionFailureText)),
      m_endpoint(std::move(path), requestTimeout, resourceTimeout)
{
}

void MakerApiClient::startLoading()
{
    setError(std::nullopt);
    setCoolingDown(false);
    setLoading(true);
}

void MakerApiClient::setLoading(bool loading)
{
    // Each setter emits its signal even when the value is unchanged.
    m_isLoading = loading;
    emit isLoadingChanged();
}

void MakerApiClient::setError(std::optional<QString> error)
{
    m_error = std::move(error);
    emit errorChanged();
}

void MakerApiClient::setCoolingDown(bool coolingDown)
{
    m_isCoolingDown = coolingDown;
    emit isCoolingDownChanged();
}

void MakerApiClient::applyFailure(MakerApiReply::Outcome outcome)
{
    switch (outcome) {
    case MakerApiReply::Outcome::invalidEndpoint:
        setError(invalidEndpointText);
        break;
    case MakerApiReply::Outcome::transportFailure:
    case MakerApiReply::Outcome::notConfigured:
    case MakerApiReply::Outcome::ok: // a reply that did not decode
        setError(m_connectionFailureText);
        break;
    // A rate limit sets no error text, so hasError stays as startLoading left it (false) while
    // isCoolingDown turns true.
    case MakerApiReply::Outcome::rateLimited:
        setCoolingDown(true);
        break;
    case MakerApiReply::Outcome::unavailable:
        setError(unavailableText);
        break;
    }
}
