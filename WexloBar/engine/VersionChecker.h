#pragma once

#include "WexloBar/engine/StatusManagerTypes.h"

#include <QObject>

#include <QCoroTask>

// Checks the application's own version manifest.
class VersionChecker : public QObject
{
    Q_OBJECT
public:
    explicit VersionChecker(QObject *parent = nullptr);

    // Never fails: every failure gives upToDate.
    QCoro::Task<UpdateState> check();
};
