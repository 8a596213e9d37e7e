#pragma once

#include "WexloBar/insights/DigestResult.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QStringList>

// What the insight views ask of C++: link opening, the countdown, the
// sheet's texts and the Digest tab's texts and its usage count. Holds no state.
class InsightsText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // Opens http and https links only; false for anything else.
    Q_INVOKABLE bool openLink(const QString &link) const;

    Q_INVOKABLE int secondsUntilReset() const;
    Q_INVOKABLE QString countdownText(int secondsLeft) const;

    // "", "Personalized" or "Stack-aware".
    Q_INVOKABLE QString stackBadge(const QStringList &myStack, const QString &serviceName) const;

    Q_INVOKABLE QString pulseCopyText(const QString &serviceName, const QString &summary, const QString &analysis,
                                      const QString &eta, const QString &advice) const;

    // The digest's score banner.
    Q_INVOKABLE QString healthScoreText(double score) const;
    // A Theme colour's property name.
    Q_INVOKABLE QString healthScoreColor(double score) const;
    Q_INVOKABLE double healthScoreSweep(double score) const;
    Q_INVOKABLE QString generatedText(const QString &generatedAt) const;
    // The digest's top-incident rows: a Theme colour's property name.
    Q_INVOKABLE QString topIncidentColor(const QString &status) const;
    Q_INVOKABLE QString digestCopyText(const DigestResult &digest) const;
    // Counts one use of a feature by its event name ("digest_generate"); an unknown name
    // counts nothing.
    Q_INVOKABLE void countUsage(const QString &eventName) const;
};
