#include "WexloBar/insights/DigestPageContent.h"

QList<InsightPart> DigestPageContent::partsOf(const DigestResult &digest)
{
    QList<InsightPart> parts{
        {QStringLiteral("summarySection"), QStringLiteral("text.alignleft"), QStringLiteral("Week Summary"), QStringLiteral("blue"),
         digest.summary, {}},
    };
    if (digest.stackSummary) {
        parts.append({QStringLiteral("stackSection"), QStringLiteral("square.stack.3d.up.fill"), QStringLiteral("My Stack"),
                      QStringLiteral("purple"), *digest.stackSummary, {}});
    }
    if (!digest.topIncidents.isEmpty()) {
        parts.append({QStringLiteral("topIncidentsCard"), QStringLiteral("exclamationmark.triangle.fill"), QStringLiteral("Top Incidents"),
                      QStringLiteral("red"), QString(), digest.topIncidents});
    }
    if (digest.insight) {
        parts.append({QStringLiteral("insightSection"), QStringLiteral("lightbulb"), QStringLiteral("Insight"), QStringLiteral("orange"),
                      *digest.insight, {}});
    }
    return parts;
}

void DigestPageContent::setDigest(const DigestResult &digest)
{
    m_digest = digest;
    m_rows.setParts(partsOf(digest));
    emit digestChanged();
}
