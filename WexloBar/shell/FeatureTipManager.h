#pragma once

#include "WexloBar/shell/FeatureTip.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <chrono>
#include <optional>

class RemoteConfig;
class StatusManager;

// Chooses the feature tip the popover shows above the Monitor tab, one at a time. One per
// process, a child of the status manager (made beside it by the application delegate).
//
// The list comes from remote configuration ("feature_tips", with the built-in list as its
// in-app default) and is loaded only when the status manager reports a successful fetch, so
// no tip is offered in a run before that. Each opening of the popover evaluates: a tip is due
// a whole number of days after the first launch, a dismissed one never returns, and no tip
// is offered for three days after a dismissal.
class FeatureTipManager : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The status manager has one FeatureTipManager.")
    // The tip on show (a featureTip value), or null while none is.
    Q_PROPERTY(QVariant currentTip READ currentTipValue NOTIFY currentTipChanged)

public:
    static inline const QString dismissedIdsKey = QStringLiteral("dismissedFeatureTipIds");
    static inline const QString lastShownDateKey = QStringLiteral("lastFeatureTipShownDate");
    static inline const QString remoteConfigKey = QStringLiteral("feature_tips");
    static constexpr std::chrono::seconds minimumFetchInterval{43200};
    // After a dismissal no tip is offered for this long.
    static constexpr std::chrono::seconds pacingGap{259200};

    // Takes the process-wide remote configuration and gives it the fetch interval and the
    // built-in list as its default; fetches nothing. Follows `monitor`'s fetches when given.
    explicit FeatureTipManager(StatusManager *monitor = nullptr);

    // The status manager's own (its child), or nullptr.
    static FeatureTipManager *of(const StatusManager *monitor);

    const std::optional<FeatureTip> &currentTip() const { return m_currentTip; }
    QVariant currentTipValue() const;
    // Publishes on every assignment, the same tip included.
    void setCurrentTip(std::optional<FeatureTip> tip);

    const QList<FeatureTip> &allTips() const { return m_allTips; }
    bool hasEvaluated() const { return m_hasEvaluated; }

    // Replaces the list with remote configuration's "feature_tips"; a value that is not a
    // valid list leaves no tips at all (the built-in list does not stand in for it).
    void loadTips();
    // Chooses the tip to show now and publishes it (or none).
    Q_INVOKABLE void evaluate();
    // The card was closed or its action followed: the tip's id joins the dismissed ones for
    // good, now is the last dismissal, and the card goes. Nothing happens without a tip.
    Q_INVOKABLE void dismissCurrentTip();

signals:
    void currentTipChanged();

private:
    // A fetch succeeded: reload, and choose again once the popover has chosen before.
    void tipsFetched();

    RemoteConfig *m_remoteConfig;
    std::optional<FeatureTip> m_currentTip;
    QList<FeatureTip> m_allTips;
    bool m_hasEvaluated = false;
};
