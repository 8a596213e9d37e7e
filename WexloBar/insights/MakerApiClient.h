#pragma once

#include "WexloBar/insights/MakerApiRequest.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <chrono>
#include <optional>

// What the maker-API clients publish alike: whether a request is out, the failure text of the
// last one and whether it was refused for its rate; each client adds its own result. It also
// holds the client's endpoint and the rule that maps an outcome without a result onto this
// state.
class MakerApiClient : public QObject
{
    Q_OBJECT
    QML_ANONYMOUS
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorChanged)
    Q_PROPERTY(QString error READ errorText NOTIFY errorChanged)
    Q_PROPERTY(bool isCoolingDown READ isCoolingDown NOTIFY isCoolingDownChanged)

public:
    static inline const QString invalidEndpointText = QStringLiteral("Invalid endpoint URL");
    static inline const QString unavailableText = QStringLiteral("Service unavailable. Try again later.");

    bool isLoading() const { return m_isLoading; }
    const std::optional<QString> &error() const { return m_error; }
    bool isCoolingDown() const { return m_isCoolingDown; }
    bool hasError() const { return m_error.has_value(); }
    QString errorText() const { return m_error.value_or(QString()); }

signals:
    void isLoadingChanged();
    void errorChanged();
    void isCoolingDownChanged();

protected:
    // `connectionFailureText` is shown for a transfer that failed, a reply that does not
    // decode and a missing client key.
    MakerApiClient(QString connectionFailureText, QString path, std::chrono::milliseconds requestTimeout,
                   std::chrono::milliseconds resourceTimeout, QObject *parent);

    const MakerApiEndpoint &endpoint() const { return m_endpoint; }

    // A request starts: the error and the rate limit are cleared, then loading is set. The
    // client clears its own result first.
    void startLoading();
    void setLoading(bool loading);
    void setError(std::optional<QString> error);
    void setCoolingDown(bool coolingDown);
    // An outcome that brought no result (an ok reply among them, when it did not decode):
    // the matching failure text, or the cooling-down state for a rate limit. Loading is the
    // caller's to end, after this.
    void applyFailure(MakerApiReply::Outcome outcome);

private:
    QString m_connectionFailureText;
    MakerApiEndpoint m_endpoint;
    bool m_isLoading = false;
    std::optional<QString> m_error;
    bool m_isCoolingDown = false;
};
