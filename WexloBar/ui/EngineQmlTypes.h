#pragma once

#include "WexloBar/engine/StatusManagerTypes.h"
#include "WexloBar/engine/StatusMonitor.h"

#include <QtQml/qqml.h>

// The engine's classes as the views see them; the engine itself knows nothing of QML. Every
// view takes the one StatusManager typed (`required property StatusManager monitor`), so a
// misspelt member is an error of the QML tools rather than an undefined value at run time.

struct StatusManagerForeign
{
    Q_GADGET
    QML_FOREIGN(StatusManager)
    QML_NAMED_ELEMENT(StatusManager)
    QML_UNCREATABLE("The application has one StatusManager; views are given it.")
};

namespace StatusTypesForeign {
Q_NAMESPACE
QML_FOREIGN_NAMESPACE(StatusTypes)
QML_NAMED_ELEMENT(StatusTypes)
} // namespace StatusTypesForeign
