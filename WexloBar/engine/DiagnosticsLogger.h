#pragma once

#include "WexloBar/platform/store/FieldValue.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

// Buffers named events with properties on allow-listed devices and uploads them in batches to
// "diagnostics"/<user id>_<seconds>. Off by default: while off, log() records nothing. Lives on
// the GUI thread.
class DiagnosticsLogger : public QObject
{
    Q_OBJECT
public:
    explicit DiagnosticsLogger(QObject *parent = nullptr);
    static DiagnosticsLogger &shared();

    static constexpr int maxBuffer = 50;
    static constexpr double flushInterval = 10.0; // seconds

    // Adds one entry ("event", "ts", then the properties, which may replace those two) and
    // flushes at 50 entries or when the last flush is more than 10 s old. Property values are
    // text, integers or Bools. Does nothing while off.
    void log(const QString &name, const QVariantMap &properties = {});
    // Takes the buffer and starts its upload; keeps it while no user is signed in.
    void flush();
    // Writes one batch document; a store error is dropped.
    QCoro::Task<> upload(QString documentId, QString deviceId, QList<FieldMap> entries);

    // Switched on by the allow-list check, for the rest of the run.
    void enable() { m_enabled = true; }
    bool isEnabled() const { return m_enabled; }
    const QList<FieldMap> &buffer() const { return m_buffer; }
    QDateTime lastFlush() const { return m_lastFlush; }

private:
    QString nextDocumentId(const QString &userId, const QDateTime &now);

    bool m_enabled = false;
    QList<FieldMap> m_buffer;
    QDateTime m_lastFlush;
    // Batches flushed within one second get distinct ids: <user>_<s>, <user>_<s>_2, …
    qint64 m_lastBatchSecond = -1;
    int m_batchesInSecond = 0;
};
