/*
 * Formats a digest for display and for the clipboard: row colours, durations, length-capped
 * one-line texts, and a team text built from the digest's fields in a fixed order.
 */
#include "WexloBar/insights/WeeklyDigestView.h"

#include "WexloBar/ui/FixedDecimal.h"
#include "WexloBar/insights/MarkdownText.h"
#include "WexloBar/insights/PlatformName.h"

#include <QStringList>

namespace WeeklyDigestView {

QString topIncidentColor(const QString &status)
{
    return status == QLatin1String("major_outage") ? QStringLiteral("red") : QStringLiteral("orange");
}

QString durationText(qint64 durationMinutes)
{
    // No conversion to hours: 90 minutes gives "90m".
    return QString::number(durationMinutes) + QLatin1Char('m');
}

QString oneLineText(const QString &text)
{
    // A text of at most 200 UTF-16 units passes unchanged. A 500-unit text becomes its first 200
    // units, or 199 to avoid splitting a surrogate pair, followed by an ellipsis.
    if (text.size() <= maxOneLineCharacters)
        return text;
    return MarkdownText::leadingPart(text, maxOneLineCharacters) + QStringLiteral("…");
}

QString copyText(const DigestResult &digest)
{
    // The summary line always appears, even when empty, and each optional section that follows
    // gets a blank line before it.
    QStringList lines{
        QStringLiteral("📊 WexloBar Weekly Reliability Digest"),
        QStringLiteral("Health Score: ") + FixedDecimal::text(digest.healthScore, 1) + QStringLiteral("/100 • ")
            + QString::number(digest.totalIncidents) + QStringLiteral(" incidents"),
        QString(),
        digest.summary,
    };
    if (digest.stackSummary)
        lines << QString() << QStringLiteral("My Stack: ") + *digest.stackSummary;
    if (!digest.topIncidents.isEmpty()) {
        lines << QString() << QStringLiteral("Top Incidents:");
        for (const DigestTopIncident &incident : digest.topIncidents) {
            // Minutes are written as durationText writes them, followed by the day text as given.
            lines << QStringLiteral("  • ") + incident.service + QStringLiteral(" — ") + QString::number(incident.durationMinutes)
                    + QStringLiteral("m on ") + incident.day;
        }
    }
    if (digest.insight)
        lines << QString() << QStringLiteral("Insight: ") + *digest.insight;
    // The closing separator and platform line end every copy, whatever sections came before.
    lines << QString() << QStringLiteral("---") << QStringLiteral("Generated via WexloBar for ") + PlatformName::current();
    return lines.join(QLatin1Char('\n'));
}

} // namespace WeeklyDigestView
