#pragma once

#include "WexloBar/insights/CopyConfirmation.h"
#include "WexloBar/insights/IncidentPulseManager.h"
#include "WexloBar/insights/InsightsText.h"
#include "WexloBar/insights/PulseResult.h"

#include <QtQml/qqml.h>

// The insight classes as the views see them; the classes themselves know nothing of QML.

struct IncidentPulseManagerForeign
{
    Q_GADGET
    QML_FOREIGN(IncidentPulseManager)
    QML_NAMED_ELEMENT(IncidentPulseManager)
};

struct CopyConfirmationForeign
{
    Q_GADGET
    QML_FOREIGN(CopyConfirmation)
    QML_NAMED_ELEMENT(CopyConfirmation)
};

struct InsightsTextForeign
{
    Q_GADGET
    QML_FOREIGN(InsightsText)
    QML_NAMED_ELEMENT(InsightsText)
    QML_SINGLETON
};

struct PulseResultForeign
{
    Q_GADGET
    QML_FOREIGN(PulseResult)
    QML_VALUE_TYPE(pulseResult)
};
