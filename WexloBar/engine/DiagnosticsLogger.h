#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// Buffers named events with properties on allow-listed devices and uploads them in batches.
// Off by default: while off, log() records nothing.
class DiagnosticsLogger : public QObject
{
    Q_OBJECT
public:
    static DiagnosticsLogger &shared();

    void log(const QString &name, const QVariantMap &properties = {});
    bool isEnabled() const { return m_enabled; }

private:
    bool m_enabled = false;
};
