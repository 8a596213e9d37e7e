/*
 * Collects diagnostic entries in memory and ships them as batch documents. log appends a flat
 * field map and calls flush when the buffer is full or the last flush is old. flush hands the
 * buffer to a background upload under an id from nextDocumentId, and upload wraps the entries into
 * one document. m_buffer, m_lastFlush and the per-second batch counter carry state between these
 * calls.
 */
#include "WexloBar/engine/DiagnosticsLogger.h"

#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/Tasks.h"

namespace {

// Maps a value by its exact type: every integer kind becomes a 64-bit integer, float and double
// become reals, and bool stays a boolean. Anything else, such as a date or a list, is stored as
// its toString text, which may be empty.
FieldValue toFieldValue(const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return FieldValue::boolean(value.toBool());
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Long:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return FieldValue::integer(value.toLongLong());
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldValue::real(value.toDouble());
    default:
        return FieldValue::text(value.toString());
    }
}

} // namespace

// m_lastFlush starts at construction, so the first age-based flush can happen 10 s after the
// logger is created, not 10 s after the first entry.
DiagnosticsLogger::DiagnosticsLogger(QObject *parent) : QObject(parent), m_lastFlush(Clock::current().now()) {}

DiagnosticsLogger &DiagnosticsLogger::shared()
{
    static DiagnosticsLogger *instance = new DiagnosticsLogger(); // kept for the whole run
    return *instance;
}

void DiagnosticsLogger::log(const QString &name, const QVariantMap &properties)
{
    if (!m_enabled)
        return;
    const QDateTime now = Clock::current().now();
    FieldMap entry{
        {QStringLiteral("event"), FieldValue::text(name)},
        {QStringLiteral("ts"), FieldValue::text(now.toUTC().toString(Qt::ISODate))},
    };
    for (auto it = properties.begin(); it != properties.end(); ++it)
        entry.insert(it.key(), toFieldValue(it.value()));
    m_buffer.append(entry);

    // With 49 entries buffered, the 50th flushes by size. Otherwise a flush happens only when more
    // than 10000 ms have passed, and that is checked only inside log; no timer flushes a quiet
    // buffer.
    if (m_buffer.size() >= maxBuffer)
        flush();
    else if (m_lastFlush.msecsTo(now) > qint64(flushInterval * 1000))
        flush();
}

void DiagnosticsLogger::flush()
{
    if (m_buffer.isEmpty())
        return;
    const std::optional<QString> userId = HostedServices::auth().currentUserId();
    // The function returns before the swap, so the entries stay buffered. m_lastFlush is not
    // updated either, so once the interval has passed, every later log call tries the flush again.
    if (!userId)
        return;
    QList<FieldMap> batch;
    // The swap empties m_buffer in one step, so entries logged while the upload runs start the
    // next batch.
    batch.swap(m_buffer);
    const QDateTime now = Clock::current().now();
    m_lastFlush = now;
    const QString documentId = nextDocumentId(*userId, now);
    const QString deviceId = *userId;
    startTask(this, [this, documentId, deviceId, batch]() -> QCoro::Task<> {
        auto uploading = upload(documentId, deviceId, batch);
        co_await uploading;
    });
}

QString DiagnosticsLogger::nextDocumentId(const QString &userId, const QDateTime &now)
{
    // Example: three flushes within second 100 get the ids u_100, u_100_2 and u_100_3. A flush in
    // second 101 resets the count to 1 and gets u_101.
    const qint64 second = now.toSecsSinceEpoch();
    if (second == m_lastBatchSecond) {
        ++m_batchesInSecond;
    } else {
        m_lastBatchSecond = second;
        m_batchesInSecond = 1;
    }
    QString id = userId + QLatin1Char('_') + QString::number(second);
    // A second batch in the same second would otherwise replace the first one's document.
    if (m_batchesInSecond > 1)
        id += QLatin1Char('_') + QString::number(m_batchesInSecond);
    return id;
}

QCoro::Task<> DiagnosticsLogger::upload(QString documentId, QString deviceId, QList<FieldMap> entries)
{
    FieldArray values;
    for (const FieldMap &entry : entries)
        values.append(FieldValue::map(entry));
    FieldMap batch;
    batch.insert(QStringLiteral("deviceId"), FieldValue::text(deviceId));
    batch.insert(QStringLiteral("entries"), FieldValue::array(values));
    batch.insert(QStringLiteral("createdAt"), FieldValue::serverTimestamp());
    const DocumentPath path{QStringLiteral("diagnostics"), documentId};
    try {
        // The whole document is replaced, which is enough because each batch id is distinct within
        // this run.
        auto write = HostedServices::documentStore().setData(path, batch, SetMode::replace, WriteDelivery::kept);
        co_await write;
    } catch (const HostedServiceError &) {
        // A lost batch is acceptable for diagnostics; nothing is retried or reported.
    }
}
