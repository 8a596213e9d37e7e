/*
 * Picks the single tip to show from the decoded remote list, filtered by dismissals, by days since
 * first launch and by a pause after the last dismissal. The constructor wires remote configuration
 * and the monitor's fetch signal to tipsFetched, which reloads m_allTips and re-evaluates only
 * once evaluate has run. dismissCurrentTip writes the user defaults that evaluate reads on each
 * call. Every path ends in setCurrentTip, which notifies QML.
 */
#include "WexloBar/shell/FeatureTipManager.h"

#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/UserDefaults.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/FeatureTipList.h"

#include <QSet>

#include <algorithm>

FeatureTipManager::FeatureTipManager(StatusManager *monitor)
    : QObject(monitor)
    , m_remoteConfig(&HostedServices::remoteConfig())
{
    m_remoteConfig->setMinimumFetchInterval(minimumFetchInterval);
    // The built-in list is only the key's default value; loadTips still reads it through
    // stringValue.
    m_remoteConfig->setDefaults({{remoteConfigKey, FeatureTipList::builtInJson()}});
    if (monitor)
        connect(monitor, &StatusManager::remoteConfigActivated, this, &FeatureTipManager::tipsFetched);
}

FeatureTipManager *FeatureTipManager::of(const StatusManager *monitor)
{
    return monitor ? monitor->findChild<FeatureTipManager *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

QVariant FeatureTipManager::currentTipValue() const
{
    return m_currentTip ? QVariant::fromValue(*m_currentTip) : QVariant::fromValue(nullptr);
}

void FeatureTipManager::setCurrentTip(std::optional<FeatureTip> tip)
{
    m_currentTip = std::move(tip);
    emit currentTipChanged();
}

void FeatureTipManager::tipsFetched()
{
    loadTips();
    if (m_hasEvaluated)
        evaluate();
}

void FeatureTipManager::loadTips()
{
    m_allTips = FeatureTipList::decode(m_remoteConfig->stringValue(remoteConfigKey)).value_or(QList<FeatureTip>());
}

void FeatureTipManager::evaluate()
{
    m_hasEvaluated = true;
    const UserDefaults &defaults = UserDefaults::standard();
    const QStringList dismissedList = defaults.stringListValue(dismissedIdsKey).value_or(QStringList());
    const QSet<QString> dismissed(dismissedList.cbegin(), dismissedList.cend());
    const QDateTime now = Clock::current().now();
    // Without a stored first launch the age is 0 days, so only tips with showAfterDays of 0 or
    // less are due.
    const QDateTime firstLaunch = defaults.dateValue(AppDelegate::firstLaunchDateKey).value_or(now);
    // Whole days, truncated toward zero (a first launch in the future gives 0 or less).
    constexpr qint64 msecsPerDay = 86'400'000;
    // For example, 2 days and 23 hours gives 2, so a tip with showAfterDays 3 waits another hour.
    const qint64 days = firstLaunch.msecsTo(now) / msecsPerDay;

    // A date in the future keeps the gap closed until three days after it.
    const std::optional<QDateTime> lastDismissal = defaults.dateValue(lastShownDateKey);
    // Within the gap nothing shows even if a tip is due. At 259200 s, a dismissal at noon keeps
    // the card away until noon three days later.
    if (lastDismissal && lastDismissal->msecsTo(now) < std::chrono::milliseconds(pacingGap).count()) {
        setCurrentTip(std::nullopt);
        return;
    }

    QList<FeatureTip> due;
    for (const FeatureTip &tip : m_allTips) {
        if (tip.enabled && !dismissed.contains(tip.id) && days >= tip.showAfterDays)
            due.append(tip);
    }
    // Equal day counts keep their list order.
    std::stable_sort(due.begin(), due.end(),
                     [](const FeatureTip &a, const FeatureTip &b) { return a.showAfterDays < b.showAfterDays; });
    // The earliest-due tip wins. For example, due tips with day counts 7, 0, 0 show the first of
    // the two 0s.
    setCurrentTip(due.isEmpty() ? std::nullopt : std::optional<FeatureTip>(due.first()));
}

void FeatureTipManager::dismissCurrentTip()
{
    if (!m_currentTip)
        return;
    UserDefaults &defaults = UserDefaults::standard();
    // Appended as it is: the list is never pruned.
    const QStringList dismissed = defaults.stringListValue(dismissedIdsKey).value_or(QStringList()) << m_currentTip->id;
    defaults.setStringList(dismissedIdsKey, dismissed);
    defaults.setDate(lastShownDateKey, Clock::current().now());
    setCurrentTip(std::nullopt);
}
