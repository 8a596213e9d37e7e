#pragma once

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// One feature tip: a short hint about one feature, shown as a card above the Monitor tab.
struct FeatureTip
{
    Q_GADGET
    QML_VALUE_TYPE(featureTip)
    Q_PROPERTY(QString id MEMBER id)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString body MEMBER body)
    Q_PROPERTY(QString icon MEMBER icon)
    Q_PROPERTY(QString action MEMBER action)
    Q_PROPERTY(qint64 showAfterDays MEMBER showAfterDays)
    Q_PROPERTY(bool enabled MEMBER enabled)

public:
    QString id;
    QString title;
    QString body;
    // The symbol's name, drawn through the symbol table.
    QString icon;
    // "none" (no button), or what the card's button does.
    QString action;
    // Due once at least this many whole days have passed since the first launch.
    qint64 showAfterDays = 0;
    bool enabled = true;

    bool operator==(const FeatureTip &) const = default;
};

Q_DECLARE_METATYPE(FeatureTip)
