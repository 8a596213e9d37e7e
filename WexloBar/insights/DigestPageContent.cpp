/*
 * Turns a digest into the ordered rows of the digest screen's page model and republishes them each
 * time the digest is set.
 */
#include "WexloBar/insights/DigestPageContent.h"

QList<InsightPart> DigestPageContent::partsOf(const DigestResult &digest)
{
    // Builds one text section row; its last member, the incident list, stays empty.
    const auto section = [](const char *key, const char *icon, const char *title, const char *tone, const QString &text) {
        return InsightPart{QLatin1String(key), QStringLiteral("DigestSection"), QLatin1String(icon), QLatin1String(title),
                           QLatin1String(tone), text, {}};
    };
    // The summary row always comes first; the others follow in a fixed order only when present, so
    // a missing stack summary just moves the rest up. An empty stack summary text still gets its
    // row.
    QList<InsightPart> parts{section("summarySection", "text.alignleft", "Week Summary", "blue", digest.summary)};
    if (digest.stackSummary)
        parts.append(section("stackSection", "square.stack.3d.up.fill", "My Stack", "purple", *digest.stackSummary));
    if (!digest.topIncidents.isEmpty()) {
        parts.append({QStringLiteral("topIncidentsCard"), QStringLiteral("TopIncidentsCard"), QStringLiteral("exclamationmark.triangle.fill"),
                      QStringLiteral("Top Incidents"), QStringLiteral("red"), QString(), digest.topIncidents});
    }
    if (digest.insight)
        parts.append(section("insightSection", "lightbulb", "Insight", "orange", *digest.insight));
    return parts;
}

void DigestPageContent::setDigest(const DigestResult &digest)
{
    m_digest = digest;
    m_rows.setParts(partsOf(digest));
    emit digestChanged();
}
