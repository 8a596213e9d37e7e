#pragma once

#include "WexloBar/ui/MonitorObserver.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

// What the Digest tab reads of the status manager: the My Stack names that each digest
// request carries, as they are at the moment of asking.
class WeeklyDigestTabController : public MonitorObserver
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QStringList myStack READ myStack NOTIFY myStackChanged)

public:
    explicit WeeklyDigestTabController(QObject *parent = nullptr);

    QStringList myStack() const;

signals:
    void myStackChanged();

protected:
    void observe(StatusManager &monitor) override;
    void monitorReplaced() override;
};
