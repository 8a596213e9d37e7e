#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>
#include <QStringList>
#include <QVariantList>

// What the insight views ask of C++: markdown lines, link opening, the countdown, the
// sheet's texts and the History list's day titles. Holds no state.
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
    // The History list's section title of a day key ("yyyy-MM-dd"), as of now.
    Q_INVOKABLE QString dayTitle(const QString &dayKey) const;

    Q_INVOKABLE QString pulseCopyText(const QString &serviceName, const QString &summary, const QString &analysis,
                                      const QString &eta, const QString &advice) const;
};
