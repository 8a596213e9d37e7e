#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

#include <optional>
#include <variant>

// One of the week's worst incidents, as the weekly digest lists it.
struct DigestTopIncident
{
    Q_GADGET
    QML_VALUE_TYPE(digestTopIncident)
    Q_PROPERTY(QString service MEMBER service)
    Q_PROPERTY(QString status MEMBER status)
    // Texts, not numbers: a QML number is a double, which loses digits past 2^53. One-line
    // texts are cut to what a row can show.
    Q_PROPERTY(QString durationText READ durationText)
    Q_PROPERTY(QString shownService READ shownService)
    Q_PROPERTY(QString shownDay READ shownDay)

public:
    QString service;
    QString status; // a raw status as the endpoint wrote it, e.g. "major_outage"
    qint64 durationMinutes = 0;
    QString day;

    QString durationText() const;
    QString shownService() const;
    QString shownDay() const;

    bool operator==(const DigestTopIncident &) const = default;
};

// The weekly reliability digest: what the Digest tab shows and what the cache keeps. The
// endpoint's reply and the cached data are read by the same strict decoder.
struct DigestResult
{
    Q_GADGET
    QML_VALUE_TYPE(digestResult)
    // A text, not a number: a QML number is a double, which loses digits past 2^53.
    Q_PROPERTY(QString incidentsText READ incidentsText)
    Q_PROPERTY(QString summary MEMBER summary)
    Q_PROPERTY(bool hasStackSummary READ hasStackSummary)
    Q_PROPERTY(QString stackSummary READ stackSummaryText)
    Q_PROPERTY(bool hasTopIncidents READ hasTopIncidents)
    Q_PROPERTY(bool hasInsight READ hasInsight)
    Q_PROPERTY(QString insight READ insightText)
    Q_PROPERTY(double healthScore MEMBER healthScore)
    Q_PROPERTY(QString generatedAt MEMBER generatedAt)

public:
    struct DecodingFailure
    {
        QString description;
    };

    qint64 totalIncidents = 0;
    QString summary;
    std::optional<QString> stackSummary; // an empty text is a stack summary too
    QList<DigestTopIncident> topIncidents;
    std::optional<QString> insight;
    double healthScore = 0;
    QString generatedAt; // as the endpoint wrote it

    // A JSON object with every required key present in its type: texts for the texts, a
    // number for "healthScore", whole numbers that fit 64 bits for "totalIncidents" and
    // "durationMinutes", an array of complete top incidents. "stackSummary" and "insight" may
    // be absent or null. Unknown keys are ignored.
    static std::variant<DigestResult, DecodingFailure> decode(const QByteArray &json);
    // Compact JSON with the same keys; absent optionals are left out. None when JSON cannot
    // hold the digest (a score that is not finite).
    std::optional<QByteArray> toJson() const;

    QString incidentsText() const;
    bool hasStackSummary() const { return stackSummary.has_value(); }
    QString stackSummaryText() const { return stackSummary.value_or(QString()); }
    bool hasInsight() const { return insight.has_value(); }
    QString insightText() const { return insight.value_or(QString()); }
    bool hasTopIncidents() const { return !topIncidents.isEmpty(); }

    bool operator==(const DigestResult &) const = default;
};

Q_DECLARE_METATYPE(DigestTopIncident)
Q_DECLARE_METATYPE(DigestResult)
