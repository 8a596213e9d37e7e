#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>
#include <QString>

// A "Copy for Team" button's action and its short-lived "Copied!" state.
class CopyConfirmation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool copied READ copied NOTIFY copiedChanged)

public:
    static constexpr int confirmationMs = 2000;

    explicit CopyConfirmation(QObject *parent = nullptr);

    bool copied() const { return m_copied; }

    // Counts the usage event, replaces the clipboard's content with `text` as plain text and
    // shows the confirmation for 2 s. Each press schedules its own reset; none is cancelled,
    // so the first reset ends the confirmation even when a later press is still pending.
    Q_INVOKABLE void copy(const QString &usageEvent, const QString &text);

signals:
    void copiedChanged();

private:
    void setCopied(bool copied);

    bool m_copied = false;
};
