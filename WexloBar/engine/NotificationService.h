#pragma once

#include <QObject>

#include <QCoroTask>

// Posts the desktop notifications and answers whether they are allowed.
class NotificationService : public QObject
{
    Q_OBJECT
public:
    static NotificationService &shared();

    // True while a notification server answers on the session bus.
    QCoro::Task<bool> isAuthorized();
};
