/*
 * Keeps a bounded queue of pending store writes in memory and mirrors it in an append-only file of
 * JSON lines, one per write, with "done" lines that each drop the oldest write. load() reads the
 * file back, numbers writes that lack a writer sequence, and rewrites the file. keep() appends new
 * writes and drops the oldest past the bound, while removeOldest() records delivered ones. Every
 * removal leaves stale lines behind, counted in m_staleLines; once they outgrow both a threshold
 * and the live writes, the whole file is written anew from memory.
 */
#include "WexloBar/platform/store/KeptWrites.h"

#include "WexloBar/platform/AtomicFile.h"
#include "WexloBar/platform/store/DocumentJson.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>

#include <unistd.h>

namespace {

using WriteKind = PostgresDocumentSql::WriteKind;

// Marks of the oldest write's journey, written by older runs only.
const QByteArray kSent = "sent";
const QByteArray kUnsent = "unsent";
const QByteArray kDone = "done";

// Past this many lines no longer needed (and more of them than kept writes), the file is
// written anew.
constexpr int kStaleLinesBeforeRewrite = 1000;

const QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// These names are what the file stores for a write's kind; a name that kindNamed does not know
// makes the line undecodable.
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

// Only top-level fields are looked at, the level at which transforms are allowed in writes.
bool countsTwice(const KeptWrite &write)
{
    for (const FieldValue &value : write.data) {
        if (value.kind() == FieldValue::Kind::increment)
            return true;
    }
    return false;
}

// writes holds the writes still outstanding, in file order. oldestSent follows the last marker
// about the front write. damaged means a line that was neither a marker nor a write, at which
// reading stops.
struct ReadLog {
    std::deque<KeptWrite> writes;
    bool oldestSent = false;
    bool damaged = false;
};

// The lines of a file, the last cut short when a run ended while writing it: that write was
// never kept.
std::optional<ReadLog> readLog(const QString &path, QString *error)
{
    QFile file(path);
    if (!file.exists())
        return ReadLog{};
    if (!file.open(QIODevice::ReadOnly)) {
        *error = file.errorString();
        return std::nullopt;
    }
    // Dropping the last piece of the split removes the empty tail after a final newline, or a
    // cut-short line: "a\nb\n" gives a and b, while "a\nb" gives only a.
    QList<QByteArray> lines = file.readAll().split('\n');
    lines.removeLast();

    ReadLog log;
    for (const QByteArray &line : std::as_const(lines)) {
        // A marker with no write before it is not taken as a marker; it falls through to decoding
        // and so marks the file damaged.
        if (line == kSent && !log.writes.empty()) {
            log.oldestSent = true;
        } else if (line == kUnsent && !log.writes.empty()) {
            log.oldestSent = false;
        } else if (line == kDone && !log.writes.empty()) {
            log.writes.pop_front();
            log.oldestSent = false;
        } else if (auto write = KeptWrite::decode(line)) {
            log.writes.push_back(std::move(*write));
        } else {
            log.damaged = true;
            break;
        }
    }
    return log;
}

// An older version sent writes without a number: what it had on its way may have been done, and
// an increment sent again could count twice.
void giveUpWhatWasOnItsWay(ReadLog &log, const QString &consoleTag)
{
    // Only an unnumbered write that was on its way and holds an increment is dropped; any other
    // outstanding write stays and is sent again.
    if (log.oldestSent && !log.writes.front().sequence.isSet() && countsTwice(log.writes.front())) {
        log.writes.pop_front();
        qWarning().noquote() << consoleTag << "1 kept write given up: the run before had it on its way, and sent again could count twice";
    }
}

void setAside(const QString &path, const QString &consoleTag)
{
    // The name carries the UTC time to the second; an older file of the same name is removed first
    // because rename does not replace an existing target.
    const QString aside = path + QStringLiteral(".damaged-") + QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMddTHHmmss"));
    QFile::remove(aside);
    const bool moved = QFile::rename(path, aside);
    qWarning().noquote() << consoleTag << "the kept writes in" << path << "cannot be read:"
                         << (moved ? QStringLiteral("set aside as %1").arg(aside) : QStringLiteral("removed"))
                         << "and the copy goes on without them";
    // Without a rename, the unreadable file is deleted.
    if (!moved)
        QFile::remove(path);
}

} // namespace

// A line is a document of its own: plain fields and array unions each as the embedded store's
// JSON text (so that they come back as the very same values), increments by their operand,
// server timestamps by their field names, and the writer's id and number.
QByteArray KeptWrite::encode() const
{
    // Each field lands in exactly one of the four groups, so decode() can rebuild the same map
    // without names colliding. For example, {count: increment(2), at: serverTimestamp, tags:
    // arrayUnion([x])} becomes n {count: 2}, s ["at"] and u holding the JSON text of {tags: [x]}.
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
    FieldMap line{
        {QStringLiteral("c"), FieldValue::text(path.collection)},
        {QStringLiteral("i"), FieldValue::text(path.documentId)},
        {QStringLiteral("k"), FieldValue::text(kindName(kind))},
        {QStringLiteral("d"), FieldValue::text(QString::fromUtf8(DocumentJson::encode(plain)))},
        {QStringLiteral("u"), FieldValue::text(QString::fromUtf8(DocumentJson::encode(unions)))},
        {QStringLiteral("n"), FieldValue::map(increments)},
        {QStringLiteral("s"), FieldValue::array(serverTimes)},
    };
    // Lines written without w and q decode with no sequence, which load() then supplies.
    if (sequence.isSet()) {
        line.insert(QStringLiteral("w"), FieldValue::text(sequence.writer));
        line.insert(QStringLiteral("q"), FieldValue::integer(sequence.number));
    }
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
    // Any missing or mistyped key rejects the whole line, which readLog() then counts as damage.
    if (!collection || !id || !kind || !plain || !unions || !increments || !serverTimes)
        return std::nullopt;

    KeptWrite write{{*collection, *id}, std::move(*plain), *kind, {}};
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
    if (fields->contains(QStringLiteral("w"))) {
        const auto writer = fields->value(QStringLiteral("w")).textValue();
        const auto number = fields->value(QStringLiteral("q")).integerValue();
        // A w key needs a non-empty writer and an integer q beside it.
        if (!writer || writer->isEmpty() || !number)
            return std::nullopt;
        write.sequence = {*writer, *number};
    }
    return write;
}

KeptWrites::KeptWrites(QString filePath, Bound bound) : m_filePath(std::move(filePath)), m_bound(bound) {}

void KeptWrites::load(const QString &consoleTag, const std::function<PostgresDocumentSql::Sequence()> &numbered)
{
    // With no path, writes live only in memory.
    if (m_filePath.isEmpty())
        return;
    QString error;
    std::optional<ReadLog> log = readLog(m_filePath, &error);
    if (!log) {
        qWarning().noquote() << consoleTag << "cannot read the kept writes in" << m_filePath << ":" << error
                             << "- they stay there; writes are kept in memory until the copy ends";
        // Clearing the path leaves the unreadable file untouched and makes every later append and
        // rewrite a no-op for this run.
        m_filePath.clear();
        return;
    }
    if (log->damaged) {
        setAside(m_filePath, consoleTag);
        return;
    }

    giveUpWhatWasOnItsWay(*log, consoleTag);
    m_writes.clear();
    m_bytes = 0;
    for (KeptWrite &write : log->writes) {
        if (!write.sequence.isSet())
            write.sequence = numbered();
        const qint64 bytes = write.encode().size() + 1;
        m_writes.push_back({std::move(write), bytes});
        m_bytes += bytes;
    }
    // Unlike the trim in keep(), this one may empty the queue entirely when a single write already
    // exceeds the bound.
    while (!m_writes.empty() && (size() > m_bound.writes || m_bytes > m_bound.bytes))
        removeFront();
    // Numbered now, on the disk before any goes out.
    rewrite();
}

std::vector<KeptWrite> KeptWrites::readLeftover(const QString &file, const QString &consoleTag)
{
    QString error;
    std::optional<ReadLog> log = readLog(file, &error);
    if (!log) {
        qWarning().noquote() << consoleTag << "cannot read the kept writes in" << file << ":" << error << "- they stay there";
        return {};
    }
    if (log->damaged) {
        setAside(file, consoleTag);
        return {};
    }
    giveUpWhatWasOnItsWay(*log, consoleTag);
    // The writes keep whatever sequence their lines had, possibly none, and the file is left where
    // it is.
    return {std::make_move_iterator(log->writes.begin()), std::make_move_iterator(log->writes.end())};
}

int KeptWrites::keep(const std::vector<KeptWrite> &writes)
{
    QByteArray lines;
    int dropped = 0;
    for (const KeptWrite &write : writes) {
        const QByteArray line = write.encode();
        m_writes.push_back({write, line.size() + 1});
        m_bytes += line.size() + 1;
        // The trim stops at one write, so the newest is always kept even when it alone exceeds a
        // bound; each drop emits its "done" ahead of the new line.
        while (m_writes.size() > 1 && (size() > m_bound.writes || m_bytes > m_bound.bytes)) {
            // "done" lines remove the oldest from the front of the file, before the new line.
            lines += kDone + '\n';
            removeFront();
            ++dropped;
        }
        lines += line + '\n';
    }
    // For example, 1,200 stale lines against 50 kept writes rewrites the file. The queue in memory
    // already holds the new writes, so the collected lines are not needed.
    if (m_staleLines > kStaleLinesBeforeRewrite && m_staleLines > size())
        rewrite();
    else
        append(lines, true);
    return dropped;
}

void KeptWrites::removeOldest(int count)
{
    // Asking for more than are kept removes them all; zero or less does nothing.
    count = std::min(count, size());
    if (count <= 0)
        return;
    for (int n = 0; n < count; ++n)
        removeFront();
    // Once the queue is empty, rewrite() deletes the file instead of appending "done" lines.
    if (m_writes.empty() || (m_staleLines > kStaleLinesBeforeRewrite && m_staleLines > size())) {
        rewrite();
        return;
    }
    // Not synced: a "done" lost to a power cut sends that write again, which the server then
    // finds applied already.
    QByteArray lines;
    for (int n = 0; n < count; ++n)
        lines += kDone + '\n';
    append(lines, false);
}

void KeptWrites::removeFront()
{
    m_bytes -= m_writes.front().bytes;
    // Two stale lines: the write's own line and the "done" line that removes it.
    m_staleLines += 2;
    m_writes.pop_front();
}

bool KeptWrites::append(const QByteArray &lines, bool sync)
{
    if (m_filePath.isEmpty())
        return true;
    QFile file(m_filePath);
    // Creating the missing file first through AtomicFile gives it owner-only permissions before
    // the append opens it.
    if (!file.exists())
        AtomicFile::replace(m_filePath, {}, kOwnerOnly);
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(lines) == lines.size() && file.flush()
        && (!sync || ::fdatasync(file.handle()) == 0);
    if (!written) {
        // Kept in memory still; the next change rewrites the file.
        m_staleLines = kStaleLinesBeforeRewrite + size() + 1;
    }
    return written;
}

void KeptWrites::rewrite()
{
    m_staleLines = 0;
    if (m_filePath.isEmpty())
        return;
    if (m_writes.empty()) {
        // With nothing kept, the file is removed rather than left empty.
        QFile::remove(m_filePath);
        return;
    }
    QByteArray contents;
    // Each live write is encoded again from memory, so dropped writes and all markers disappear
    // from the file.
    for (const Entry &entry : m_writes)
        contents += entry.write.encode() + '\n';
    if (AtomicFile::replace(m_filePath, contents, kOwnerOnly))
        m_staleLines = kStaleLinesBeforeRewrite + size() + 1; // the next change tries again
}
