#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

// The rules behind the digest's score banner.
namespace HealthScoreBanner {

// The Theme colour of the score, by property name: "green" from 95, "orange" from 85, else
// "red" (a score that is not a number too).
QString scoreColor(double score);
// The score as "%.0f" writes it: 87.4 gives "87", 86.5 gives "86".
QString scoreText(double score);
// The ring's arc in degrees, clockwise from the top: the score's share of 360, within 0 to
// 360; none for a score that is not a number.
double ringSweepDegrees(double score);
// "1 incident this week", "0 incidents this week", "12 incidents this week".
QString incidentsText(qint64 totalIncidents);

// The generation time when it is an ISO 8601 internet date-time with or without fractional
// seconds ("2026-03-02T09:00:00.250Z", "2026-03-02T09:00:00+01:00"); nothing for any other
// form, a date alone or a time without its zone among them.
std::optional<QDateTime> parseGeneratedAt(const QString &generatedAt);
// The generation date (else `now`) in the local zone, in the current locale's medium style:
// "Mar 2, 2026" in en_US.
QString formattedDate(const QString &generatedAt, const QDateTime &now);
// "Generated " and the formatted date, as of now.
QString generatedText(const QString &generatedAt);

} // namespace HealthScoreBanner
