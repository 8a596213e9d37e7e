#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QStringList>
#include <QVariantList>

// What the insight views ask of C++: markdown lines, link opening, the countdown and the
// sheet's texts. Holds no state.
class InsightsText : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;

    // One entry per line: {"isBullet": bool, "html": rich text with everything escaped}.
    Q_INVOKABLE QVariantList markdownLines(const QString &text) const;
    // Opens http and https links only; false for anything else.
    Q_INVOKABLE bool openLink(const QString &link) const;

    Q_INVOKABLE int secondsUntilReset() const;
    Q_INVOKABLE QString countdownText(int secondsLeft) const;

    // "", "Personalized" or "Stack-aware".
    Q_INVOKABLE QString stackBadge(const QStringList &myStack, const QString &serviceName) const;
    Q_INVOKABLE QString pulseCopyText(const QString &serviceName, const QString &summary, const QString &analysis,
                                      const QString &eta, const QString &advice) const;
};
