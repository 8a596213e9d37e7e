/*
 * Forwards each call from the insight views to a static helper of the matching view class,
 * converting arguments where the helper takes another type; none of these methods keeps state.
 */
#include "WexloBar/insights/InsightsText.h"

#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/insights/CoolingDownCard.h"
#include "WexloBar/insights/HealthScoreBanner.h"
#include "WexloBar/insights/IncidentPulseView.h"
#include "WexloBar/insights/WeeklyDigestView.h"
#include "WexloBar/platform/UrlOpener.h"

#include <QSet>
#include <QUrl>

bool InsightsText::openLink(const QString &link) const
{
    // StrictMode parsing leaves a malformed link invalid rather than repaired; whether it then
    // opens is up to UrlOpener::openWebLink.
    return UrlOpener::openWebLink(QUrl(link, QUrl::StrictMode));
}

int InsightsText::secondsUntilReset() const
{
    return CoolingDownCard::secondsUntilReset();
}

QString InsightsText::countdownText(int secondsLeft) const
{
    return CoolingDownCard::countdownText(secondsLeft);
}

QString InsightsText::stackBadge(const QStringList &myStack, const QString &serviceName) const
{
    // The list becomes a set, so a name repeated in myStack counts once.
    return IncidentPulseView::stackBadgeText(
        IncidentPulseView::stackBadge(QSet<QString>(myStack.begin(), myStack.end()), serviceName));
}

QString InsightsText::pulseCopyText(const QString &serviceName, const QString &summary, const QString &analysis,
                                    const QString &eta, const QString &advice) const
{
    // PulseResult is built positionally, so the arguments must stay in its field order: summary,
    // analysis, eta, advice.
    return IncidentPulseView::copyText(serviceName, PulseResult{summary, analysis, eta, advice});
}

QString InsightsText::healthScoreText(double score) const
{
    return HealthScoreBanner::scoreText(score);
}

QString InsightsText::healthScoreColor(double score) const
{
    return HealthScoreBanner::scoreColor(score);
}

double InsightsText::healthScoreSweep(double score) const
{
    return HealthScoreBanner::ringSweepDegrees(score);
}

QString InsightsText::generatedText(const QString &generatedAt) const
{
    return HealthScoreBanner::generatedText(generatedAt);
}

QString InsightsText::topIncidentColor(const QString &status) const
{
    return WeeklyDigestView::topIncidentColor(status);
}

QString InsightsText::digestCopyText(const DigestResult &digest) const
{
    return WeeklyDigestView::copyText(digest);
}

void InsightsText::countUsage(const QString &eventName) const
{
    // fromRawValue yields nothing for an unknown name, and then nothing is tracked.
    if (const std::optional<AnalyticsEvent> event = AnalyticsEvents::fromRawValue(eventName))
        AnalyticsTracker::track(*event);
}
