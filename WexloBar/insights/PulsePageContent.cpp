/*
 * Turns a Pulse analysis into four section parts, always in the order Summary, Analysis, ETA,
 * Advice. On each setResult it hands them to the row model before emitting resultChanged.
 */
#include "WexloBar/insights/PulsePageContent.h"

QList<InsightPart> PulsePageContent::partsOf(const PulseResult &result)
{
    const auto section = [](const char *title, const char *icon, const char *tone, const QString &text) {
        // Each part's first field is "section" joined to its title ("sectionETA"), and the text
        // goes in as given, empty or not.
        return InsightPart{QStringLiteral("section") + QLatin1String(title), QStringLiteral("PulseSection"), QLatin1String(icon),
                           QLatin1String(title), QLatin1String(tone), text, {}};
    };
    return {
        section("Summary", "text.alignleft", "blue", result.summary),
        section("Analysis", "chart.line.uptrend.xyaxis", "orange", result.analysis),
        section("ETA", "clock", "purple", result.eta),
        section("Advice", "lightbulb", "green", result.advice),
    };
}

void PulsePageContent::setResult(const PulseResult &result)
{
    m_result = result;
    m_rows.setParts(partsOf(result));
    emit resultChanged();
}
