#pragma once

#include "WexloBar/engine/StatusManagerTypes.h"

#include <QMetaType>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The status manager's seven-day stack-health score as the views hold it: the same fields,
// the optional worst service as a text with a flag.
struct StackHealthScoreValue
{
    Q_GADGET
    QML_VALUE_TYPE(stackHealthScore)
    Q_PROPERTY(double score MEMBER score)
    Q_PROPERTY(int totalMinutesDown MEMBER totalMinutesDown)
    Q_PROPERTY(int periodDays MEMBER periodDays)
    Q_PROPERTY(bool hasWorstService MEMBER hasWorstService)
    Q_PROPERTY(QString worstService MEMBER worstService)
    Q_PROPERTY(int worstMinutes MEMBER worstMinutes)

public:
    StackHealthScoreValue() = default;
    explicit StackHealthScoreValue(const StackHealthScore &from);
    StackHealthScore toScore() const;

    double score = 100.0;
    int totalMinutesDown = 0;
    int periodDays = 7;
    bool hasWorstService = false;
    QString worstService;
    int worstMinutes = 0;

    bool operator==(const StackHealthScoreValue &) const = default;
};

Q_DECLARE_METATYPE(StackHealthScoreValue)
