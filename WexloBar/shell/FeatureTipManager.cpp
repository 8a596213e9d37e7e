#include "WexloBar/shell/FeatureTipManager.h"

#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/UserDefaults.h"

FeatureTipManager::FeatureTipManager(QObject *parent)
    : QObject(parent)
{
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
