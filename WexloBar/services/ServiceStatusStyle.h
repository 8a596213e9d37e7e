#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

// How a status looks in the service lists: its colour (named after the Theme colour that
// draws it) and its label. Proxy texts are parsed exactly; anything else is unknown.
class ServiceStatusStyle : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    explicit ServiceStatusStyle(QObject *parent = nullptr);
    static ServiceStatusStyle *create(QQmlEngine *, QJSEngine *);

    // "green", "orange", "red" or "gray": the Theme property of the status colour.
    static QString tone(ServiceStatus status);
    static QString label(ServiceStatus status) { return ServiceStatuses::label(status); }

    Q_INVOKABLE QString toneOf(const QString &rawStatus) const { return tone(ServiceStatuses::parse(rawStatus)); }
    Q_INVOKABLE QString labelOf(const QString &rawStatus) const { return label(ServiceStatuses::parse(rawStatus)); }
    Q_INVOKABLE bool isMajorOutage(const QString &rawStatus) const
    {
        return ServiceStatuses::parse(rawStatus) == ServiceStatus::majorOutage;
    }
};
