#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// How a custom-service request's status looks on its badge: the text with every word
// capitalised, and a colour chosen from the raw text (named after the Theme colour).
class RequestStatusStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit RequestStatusStyle(QObject *parent = nullptr);
    static RequestStatusStyle *create(QQmlEngine *, QJSEngine *);

    // Each word (words are separated by white space, which is kept) with an upper-case first
    // character and a lower-case rest: "PENDING" reads "Pending", "in review" "In Review".
    static QString displayText(const QString &status);
    // "green" for exactly "added", "red" for exactly "rejected", "orange" for anything else.
    static QString tone(const QString &status);

    Q_INVOKABLE QString textOf(const QString &status) const { return displayText(status); }
    Q_INVOKABLE QString toneOf(const QString &status) const { return tone(status); }
};
