#pragma once

#include "WexloBar/shell/FeatureTip.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <optional>

// Chooses the feature tip the popover shows above the Monitor tab, one at a time. One per
// process, a child of the status manager (made beside it by the application delegate).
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

    explicit FeatureTipManager(QObject *parent = nullptr);

    const std::optional<FeatureTip> &currentTip() const { return m_currentTip; }
    QVariant currentTipValue() const;
    // Publishes on every assignment, the same tip included.
    void setCurrentTip(std::optional<FeatureTip> tip);

    // The card was closed or its action followed: the tip's id joins the dismissed ones for
    // good, now is the last dismissal, and the card goes. Nothing happens without a tip.
    Q_INVOKABLE void dismissCurrentTip();

signals:
    void currentTipChanged();

private:
    std::optional<FeatureTip> m_currentTip;
};
