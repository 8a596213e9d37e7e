/*
 * Derives the score banner's colour, text, ring arc and incident line from a digest's values, and
 * formats the generation time as a local medium date. When the stored text is not an internet
 * date-time, the current time is shown instead.
 */
#include "WexloBar/insights/HealthScoreBanner.h"

#include "WexloBar/ui/FixedDecimal.h"
#include "WexloBar/insights/MediumDate.h"
#include "WexloBar/platform/Clock.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>

namespace HealthScoreBanner {

QString scoreColor(double score)
{
    // A NaN fails both comparisons and falls through to red.
    if (score >= 95)
        return QStringLiteral("green");
    if (score >= 85)
        return QStringLiteral("orange");
    return QStringLiteral("red");
}

QString scoreText(double score)
{
    return FixedDecimal::text(score, 0);
}

double ringSweepDegrees(double score)
{
    // NaN is handled first because std::clamp would return it unchanged; 87.5 gives 315, 120 gives
    // 360 and -5 gives 0.
    if (std::isnan(score))
        return 0;
    return std::clamp(score / 100.0 * 360.0, 0.0, 360.0);
}

QString incidentsText(qint64 totalIncidents)
{
    return QString::number(totalIncidents) + QStringLiteral(" incident") + (totalIncidents == 1 ? QString() : QStringLiteral("s"))
        + QStringLiteral(" this week");
}

std::optional<QDateTime> parseGeneratedAt(const QString &generatedAt)
{
    // Qt::ISODate alone also takes a date without a time and a time without a zone; only the
    // two internet forms count here.
    static const QRegularExpression internetDateTime(
        QStringLiteral("^[0-9]{4}-[0-9]{2}-[0-9]{2}T[0-9]{2}:[0-9]{2}:[0-9]{2}(\\.[0-9]+)?(Z|[+-][0-9]{2}:[0-9]{2})$"));
    if (!internetDateTime.match(generatedAt).hasMatch())
        return std::nullopt;
    // The pattern only fixes the form; fromString still rejects values that are not real dates or
    // times, such as month 13.
    const QDateTime parsed = QDateTime::fromString(generatedAt, Qt::ISODateWithMs);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed;
}

QString formattedDate(const QString &generatedAt, const QDateTime &now)
{
    // A text that does not parse shows today's date rather than nothing.
    const QDateTime when = parseGeneratedAt(generatedAt).value_or(now);
    return MediumDate::text(when.toLocalTime().date(), QLocale().name());
}

QString generatedText(const QString &generatedAt)
{
    return QStringLiteral("Generated ") + formattedDate(generatedAt, Clock::current().now());
}

} // namespace HealthScoreBanner
