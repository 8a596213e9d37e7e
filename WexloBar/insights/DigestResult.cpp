/*
 * Decodes the weekly digest from JSON strictly and writes it back, so the endpoint's reply and the
 * cached copy go through one reader. A FieldReader reads the keys of one object and keeps only the
 * first failure, so every key is read before a single failure check, and values are dereferenced
 * only after it. Top incidents are decoded one by one with their index in the failure text, and
 * the first bad one ends the decode.
 */
#include "WexloBar/insights/DigestResult.h"

#include "WexloBar/insights/HealthScoreBanner.h"
#include "WexloBar/insights/WeeklyDigestView.h"
#include "WexloBar/platform/JsonNumber.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>
#include <cmath>

namespace {

using Failure = DigestResult::DecodingFailure;

// Reads one key of an object: a failure names what is wrong; keys are spelled exactly.
class FieldReader
{
public:
    // Holds a reference to the object, so the reader must not outlive it; `where` starts every
    // failure text, e.g. "topIncidents[2]".
    FieldReader(const QJsonObject &object, QString where) : m_object(object), m_where(std::move(where)) {}

    // A required text: missing, null or not a string records a failure and yields none.
    std::optional<QString> text(const QString &key)
    {
        const QJsonValue value = m_object.value(key);
        if (!present(key, value))
            return std::nullopt;
        if (!value.isString())
            return fail(key, QStringLiteral("is not a text"));
        return value.toString();
    }

    // Absent or null is none; anything but a text is a failure.
    std::optional<QString> optionalText(const QString &key)
    {
        const QJsonValue value = m_object.value(key);
        // Unlike the required readers this never calls present, so an absent or null key records
        // no failure.
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        if (!value.isString())
            return fail(key, QStringLiteral("is not a text"));
        return value.toString();
    }

    // A whole number that fits 64 bits.
    std::optional<qint64> integer(const QString &key)
    {
        const QJsonValue value = m_object.value(key);
        if (!present(key, value))
            return std::nullopt;
        // JsonNumber decides what counts as a whole number that fits 64 bits.
        const std::optional<qint64> number = JsonNumber::wholeNumber(value);
        if (!number)
            return fail(key, QStringLiteral("is not a whole number of 64 bits"));
        return number;
    }

    std::optional<double> number(const QString &key)
    {
        const QJsonValue value = m_object.value(key);
        if (!present(key, value))
            return std::nullopt;
        // Any JSON number passes here, a fractional one included.
        if (!value.isDouble())
            return fail(key, QStringLiteral("is not a number"));
        return value.toDouble();
    }

    std::optional<QJsonArray> array(const QString &key)
    {
        const QJsonValue value = m_object.value(key);
        if (!present(key, value))
            return std::nullopt;
        if (!value.isArray())
            return fail(key, QStringLiteral("is not an array"));
        return value.toArray();
    }

    const std::optional<Failure> &failure() const { return m_failure; }

private:
    // Records a failure and reports false for an absent key or a null value, so the caller returns
    // none without reading the value.
    bool present(const QString &key, const QJsonValue &value)
    {
        if (value.isUndefined()) {
            fail(key, QStringLiteral("is missing"));
            return false;
        }
        if (value.isNull()) {
            fail(key, QStringLiteral("is null"));
            return false;
        }
        return true;
    }

    // Only the first failure is kept, so the text names the earliest bad key in read order, e.g.
    // "digest: the value for key \"summary\" is missing". Returning nullopt lets callers return it
    // directly as an empty optional.
    std::nullopt_t fail(const QString &key, const QString &what)
    {
        if (!m_failure)
            m_failure = Failure{QStringLiteral("%1: the value for key \"%2\" %3").arg(m_where, key, what)};
        return std::nullopt;
    }

    const QJsonObject &m_object;
    QString m_where;
    std::optional<Failure> m_failure;
};

// Decodes one entry of "topIncidents"; `index` only names the entry in failure texts.
std::variant<DigestTopIncident, Failure> decodeTopIncident(const QJsonValue &value, qsizetype index)
{
    const QString where = QStringLiteral("topIncidents[%1]").arg(index);
    if (!value.isObject())
        return Failure{where + QStringLiteral(": not a JSON object")};
    const QJsonObject object = value.toObject();
    FieldReader read(object, where);
    const auto service = read.text(QStringLiteral("service"));
    const auto status = read.text(QStringLiteral("status"));
    const auto durationMinutes = read.integer(QStringLiteral("durationMinutes"));
    const auto day = read.text(QStringLiteral("day"));
    // All four keys are read before this check; the dereferences below rely on no failure being
    // recorded, which means each reader returned a value.
    if (read.failure())
        return *read.failure();
    return DigestTopIncident{*service, *status, *durationMinutes, *day};
}

} // namespace

std::variant<DigestResult, DigestResult::DecodingFailure> DigestResult::decode(const QByteArray &json)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parseError);
    // A parse error is checked first; the document is not looked at after one.
    if (parseError.error != QJsonParseError::NoError)
        return Failure{QStringLiteral("The data is not valid JSON: ") + parseError.errorString()};
    // A top-level array or scalar is refused.
    if (!document.isObject())
        return Failure{QStringLiteral("Expected a JSON object")};
    const QJsonObject object = document.object();

    FieldReader read(object, QStringLiteral("digest"));
    // The optional fields go straight into the result because none is a valid value for them;
    // required ones wait in locals until the failure check.
    DigestResult result;
    const auto totalIncidents = read.integer(QStringLiteral("totalIncidents"));
    const auto summary = read.text(QStringLiteral("summary"));
    result.stackSummary = read.optionalText(QStringLiteral("stackSummary"));
    const auto topIncidents = read.array(QStringLiteral("topIncidents"));
    result.insight = read.optionalText(QStringLiteral("insight"));
    const auto healthScore = read.number(QStringLiteral("healthScore"));
    const auto generatedAt = read.text(QStringLiteral("generatedAt"));
    // This one check covers every key read above and returns the first recorded failure.
    if (read.failure())
        return *read.failure();

    result.totalIncidents = *totalIncidents;
    result.summary = *summary;
    result.healthScore = *healthScore;
    result.generatedAt = *generatedAt;
    // The array is dereferenced here only because no failure was recorded, which means
    // "topIncidents" was present and an array.
    result.topIncidents.reserve(topIncidents->size());
    // The first bad entry ends the whole decode, e.g. a missing "day" in entry 1 gives
    // "topIncidents[1]: the value for key \"day\" is missing".
    for (qsizetype i = 0; i < topIncidents->size(); ++i) {
        auto incident = decodeTopIncident(topIncidents->at(i), i);
        if (auto *failure = std::get_if<Failure>(&incident))
            return *failure;
        result.topIncidents.append(std::get<DigestTopIncident>(incident));
    }
    return result;
}

std::optional<QByteArray> DigestResult::toJson() const
{
    // A non-finite score cannot be written as a JSON number, and decode requires one for
    // "healthScore", so such a digest is not serialized.
    if (!std::isfinite(healthScore))
        return std::nullopt;
    QJsonArray incidents;
    for (const DigestTopIncident &incident : topIncidents) {
        incidents.append(QJsonObject{
            {QStringLiteral("service"), incident.service},
            {QStringLiteral("status"), incident.status},
            {QStringLiteral("durationMinutes"), incident.durationMinutes},
            {QStringLiteral("day"), incident.day},
        });
    }
    QJsonObject object{
        {QStringLiteral("totalIncidents"), totalIncidents},
        {QStringLiteral("summary"), summary},
        {QStringLiteral("topIncidents"), incidents},
        {QStringLiteral("healthScore"), healthScore},
        {QStringLiteral("generatedAt"), generatedAt},
    };
    // Absent optionals are left out rather than written as null; decode reads both forms the same
    // way.
    if (stackSummary)
        object.insert(QStringLiteral("stackSummary"), *stackSummary);
    if (insight)
        object.insert(QStringLiteral("insight"), *insight);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The display texts are delegated to the weekly digest view's and the score banner's shared
// helpers.
QString DigestTopIncident::durationText() const
{
    return WeeklyDigestView::durationText(durationMinutes);
}

QString DigestTopIncident::shownService() const
{
    return WeeklyDigestView::oneLineText(service);
}

QString DigestTopIncident::shownDay() const
{
    return WeeklyDigestView::oneLineText(day);
}

QString DigestResult::incidentsText() const
{
    return HealthScoreBanner::incidentsText(totalIncidents);
}
