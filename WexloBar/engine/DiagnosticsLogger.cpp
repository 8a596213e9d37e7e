#include "WexloBar/engine/DiagnosticsLogger.h"

DiagnosticsLogger &DiagnosticsLogger::shared()
{
    static DiagnosticsLogger instance;
    return instance;
}

void DiagnosticsLogger::log(const QString &name, const QVariantMap &properties)
{
    if (!m_enabled)
        return;
    Q_UNUSED(name);
    Q_UNUSED(properties);
}
