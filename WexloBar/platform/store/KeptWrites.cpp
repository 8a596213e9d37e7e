#include "WexloBar/platform/store/KeptWrites.h"

#include "WexloBar/platform/AtomicFile.h"
#include "WexloBar/platform/store/DocumentJson.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

namespace {

using WriteKind = PostgresDocumentSql::WriteKind;

const QByteArray kSent = "sent";
const QByteArray kUnsent = "unsent";
const QByteArray kDone = "done";

// Past this many lines no longer needed (and more of them than kept writes), the file is
// written anew.
constexpr int kStaleLinesBeforeRewrite = 1000;

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

QString kindName(WriteKind kind)
{
    switch (kind) {
    case WriteKind::replace: return QStringLiteral("replace");
    case WriteKind::merge: return QStringLiteral("merge");
    case WriteKind::update: return QStringLiteral("update");
    }
    return {};
}

std::optional<WriteKind> kindNamed(const QString &name)
{
    for (WriteKind kind : {WriteKind::replace, WriteKind::merge, WriteKind::update}) {
        if (kindName(kind) == name)
            return kind;
    }
    return std::nullopt;
}

std::optional<FieldMap> decodedText(const FieldMap &fields, const char *key)
{
    const auto text = fields.value(QLatin1String(key)).textValue();
    if (!text)
        return std::nullopt;
    return DocumentJson::decode(text->toUtf8());
}

} // namespace

bool KeptWrite::countsTwice() const
{
    for (const FieldValue &value : data) {
        if (value.kind() == FieldValue::Kind::increment)
            return true;
    }
    return false;
}

// A line is a document of its own: plain fields and array unions each as the embedded store's
// JSON text (so that they come back as the very same values), increments by their operand,
// server timestamps by their field names.
QByteArray KeptWrite::encode() const
{
    FieldMap plain;
    FieldMap unions;
    FieldMap increments;
    FieldArray serverTimes;
    for (auto it = data.begin(); it != data.end(); ++it) {
        switch (it.value().kind()) {
        case FieldValue::Kind::serverTimestamp:
            serverTimes.append(FieldValue::text(it.key()));
            break;
        case FieldValue::Kind::increment:
            increments.insert(it.key(), FieldValue::integer(it.value().incrementBy()));
            break;
        case FieldValue::Kind::arrayUnion:
            unions.insert(it.key(), FieldValue::array(it.value().elements()));
            break;
        default:
            plain.insert(it.key(), it.value());
            break;
        }
    }
    const FieldMap line{
        {QStringLiteral("c"), FieldValue::text(path.collection)},
        {QStringLiteral("i"), FieldValue::text(path.documentId)},
        {QStringLiteral("k"), FieldValue::text(kindName(kind))},
        {QStringLiteral("d"), FieldValue::text(QString::fromUtf8(DocumentJson::encode(plain)))},
        {QStringLiteral("u"), FieldValue::text(QString::fromUtf8(DocumentJson::encode(unions)))},
        {QStringLiteral("n"), FieldValue::map(increments)},
        {QStringLiteral("s"), FieldValue::array(serverTimes)},
    };
    return DocumentJson::encode(line);
}

std::optional<KeptWrite> KeptWrite::decode(const QByteArray &line)
{
    const auto fields = DocumentJson::decode(line);
    if (!fields)
        return std::nullopt;
    const auto collection = fields->value(QStringLiteral("c")).textValue();
    const auto id = fields->value(QStringLiteral("i")).textValue();
    const auto kind = kindNamed(fields->value(QStringLiteral("k")).textValue().value_or(QString()));
    auto plain = decodedText(*fields, "d");
    const auto unions = decodedText(*fields, "u");
    const auto increments = fields->value(QStringLiteral("n")).mapValue();
    const auto serverTimes = fields->value(QStringLiteral("s")).arrayValue();
    if (!collection || !id || !kind || !plain || !unions || !increments || !serverTimes)
        return std::nullopt;

    KeptWrite write{{*collection, *id}, std::move(*plain), *kind};
    for (auto it = unions->begin(); it != unions->end(); ++it) {
        if (!it.value().arrayValue())
            return std::nullopt;
        write.data.insert(it.key(), FieldValue::arrayUnion(it.value().elements()));
    }
    for (auto it = increments->begin(); it != increments->end(); ++it) {
        const auto by = it.value().integerValue();
        if (!by)
            return std::nullopt;
        write.data.insert(it.key(), FieldValue::increment(*by));
    }
    for (const FieldValue &name : *serverTimes) {
        if (!name.textValue())
            return std::nullopt;
        write.data.insert(*name.textValue(), FieldValue::serverTimestamp());
    }
    return write;
}

KeptWrites::KeptWrites(QString filePath, Bound bound) : m_filePath(std::move(filePath)), m_bound(bound) {}

void KeptWrites::load(const QString &consoleTag)
{
    if (m_filePath.isEmpty())
        return;
    QFile file(m_filePath);
    if (!file.exists())
        return;
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning().noquote() << consoleTag << "cannot read the kept writes in" << m_filePath << ":" << file.errorString()
                             << "- they stay there; writes are kept in memory until the copy ends";
        m_filePath.clear();
        return;
    }
    QList<QByteArray> lines = file.readAll().split('\n');
    file.close();
    // The last line is cut short when a run ended while writing it: that write was never kept.
    lines.removeLast();

    std::deque<Entry> writes;
    bool damaged = false;
    for (const QByteArray &line : std::as_const(lines)) {
        if (line == kSent && !writes.empty()) {
            writes.front().sent = true;
        } else if (line == kUnsent && !writes.empty()) {
            writes.front().sent = false;
        } else if (line == kDone && !writes.empty()) {
            writes.pop_front();
        } else if (auto write = KeptWrite::decode(line)) {
            writes.push_back({std::move(*write), line.size() + 1, false});
        } else {
            damaged = true;
            break;
        }
    }
    if (damaged) {
        const QString aside = m_filePath + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
        QFile::remove(aside);
        const bool moved = QFile::rename(m_filePath, aside);
        qWarning().noquote() << consoleTag << "the kept writes in" << m_filePath << "cannot be read:"
                             << (moved ? QStringLiteral("set aside as %1").arg(aside) : QStringLiteral("removed"))
                             << "and the copy goes on without them";
        if (!moved)
            QFile::remove(m_filePath);
        return;
    }

    // What the last run had on its way may have been done: sent again, it could count twice.
    if (!writes.empty() && writes.front().sent) {
        if (writes.front().write.countsTwice()) {
            writes.pop_front();
            ++m_givenUpAtLoad;
        } else {
            writes.front().sent = false;
        }
    }
    m_writes = std::move(writes);
    m_bytes = 0;
    for (const Entry &entry : m_writes)
        m_bytes += entry.bytes;
    while (!m_writes.empty() && (size() > m_bound.writes || m_bytes > m_bound.bytes))
        removeFront();
    rewrite();
}

int KeptWrites::keep(const KeptWrite &write)
{
    const QByteArray line = write.encode();
    m_writes.push_back({write, line.size() + 1, false});
    m_bytes += line.size() + 1;
    QByteArray lines;
    int dropped = 0;
    while (m_writes.size() > 1 && (size() > m_bound.writes || m_bytes > m_bound.bytes)) {
        // "done" lines remove the oldest from the front of the file, before the new line.
        lines += kDone + '\n';
        removeFront();
        ++dropped;
    }
    lines += line + '\n';
    if (m_staleLines > kStaleLinesBeforeRewrite && m_staleLines > size())
        rewrite();
    else
        append(lines);
    return dropped;
}

void KeptWrites::markOldestSent()
{
    if (m_writes.empty() || m_writes.front().sent)
        return;
    m_writes.front().sent = true;
    append(kSent + '\n');
}

void KeptWrites::markOldestNotSent()
{
    if (m_writes.empty() || !m_writes.front().sent)
        return;
    m_writes.front().sent = false;
    ++m_staleLines;
    append(kUnsent + '\n');
}

void KeptWrites::removeOldest()
{
    if (m_writes.empty())
        return;
    removeFront();
    if (m_writes.empty() || (m_staleLines > kStaleLinesBeforeRewrite && m_staleLines > size()))
        rewrite();
    else
        append(kDone + '\n');
}

void KeptWrites::removeFront()
{
    m_bytes -= m_writes.front().bytes;
    m_staleLines += m_writes.front().sent ? 3 : 2;
    m_writes.pop_front();
}

void KeptWrites::append(const QByteArray &line)
{
    if (m_filePath.isEmpty())
        return;
    QFile file(m_filePath);
    if (!file.exists())
        AtomicFile::replace(m_filePath, {}, kOwnerOnly);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.write(line) != line.size() || !file.flush()) {
        // Kept in memory still; the next rewrite tries the file again.
        m_staleLines = kStaleLinesBeforeRewrite + size() + 1;
    }
}

void KeptWrites::rewrite()
{
    m_staleLines = 0;
    if (m_filePath.isEmpty())
        return;
    if (m_writes.empty()) {
        QFile::remove(m_filePath);
        return;
    }
    QByteArray contents;
    for (const Entry &entry : m_writes) {
        contents += entry.write.encode() + '\n';
        if (entry.sent)
            contents += kSent + '\n';
    }
    if (AtomicFile::replace(m_filePath, contents, kOwnerOnly))
        m_staleLines = kStaleLinesBeforeRewrite + size() + 1; // the next change tries again
}
