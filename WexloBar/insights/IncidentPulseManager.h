#pragma once

#include "WexloBar/engine/ServiceModels.h"
#include "WexloBar/insights/MakerApiClient.h"
#include "WexloBar/insights/PulseResult.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>
#include <variant>

// Asks the maker API for an AI analysis of one service and publishes the outcome of the latest
// request. Owned by the Incident Pulse sheet; a request still out when the sheet goes away
// runs to its end and its outcome is dropped.
class IncidentPulseManager : public MakerApiClient
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool hasResult READ hasResult NOTIFY resultChanged)
    Q_PROPERTY(PulseResult result READ resultValue NOTIFY resultChanged)

public:
    static inline const QString connectionFailureText = QStringLiteral("Could not reach Incident Pulse. Check your connection.");

    // The reply of a 200, decoded strictly: all four keys present and texts; others ignored.
    struct PulseResponse
    {
        QString summary;
        QString analysis;
        QString eta;
        QString advice;
    };
    struct DecodingFailure
    {
        QString description;
    };
    static std::variant<PulseResponse, DecodingFailure> decode(const QByteArray &body);

    // The endpoint's own body keys for a service.
    static MakerApiBody requestBody(const ProxyService &service);

    explicit IncidentPulseManager(QObject *parent = nullptr);

    const std::optional<PulseResult> &result() const { return m_result; }

    // Starts one analysis unless one is loading; returns at once.
    void analyze(const ProxyService &service, const QSet<QString> &myStack);
    // The same for views, which hold the service as plain values.
    Q_INVOKABLE void analyze(const QString &name, const QString &status, const QString &message,
                             const QString &incidentURL, const QStringList &myStack);

    bool hasResult() const { return m_result.has_value(); }
    PulseResult resultValue() const { return m_result.value_or(PulseResult{}); }

signals:
    void resultChanged();

private:
    void apply(const MakerApiReply &reply, const std::optional<PulseResult> &decoded);
    void setResult(std::optional<PulseResult> result);

    std::optional<PulseResult> m_result;
};
