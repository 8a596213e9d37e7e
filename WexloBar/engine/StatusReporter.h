#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

// Turns a user's report of a wrongly shown status into one "reports" document and remembers
// on this device which services were reported ("reportedServices" in the user defaults).
class StatusReporter : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    static StatusReporter &shared();

    static constexpr const char *reportedKey = "reportedServices";

    // Writes the report; a store error is thrown unchanged (HostedServiceError) and the
    // service is then not marked as reported.
    QCoro::Task<> report(ProxyService service);
    // Adds `name` to "reportedServices" once.
    void markReported(const QString &name);
};
