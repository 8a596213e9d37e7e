#pragma once

#include "WexloBar/platform/store/DocumentStore.h"
#include "WexloBar/platform/store/PostgresDocumentSql.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// One write the shared store keeps until its server takes it: where, what and how, with its
// increments and array unions unresolved, so that the server works them out when the write
// arrives, and its writer's id and number, by which the server applies it once however often it
// is sent.
struct KeptWrite {
    DocumentPath path;
    FieldMap data;
    PostgresDocumentSql::WriteKind kind = PostgresDocumentSql::WriteKind::merge;
    PostgresDocumentSql::Sequence sequence{}; // no writer: kept by an older run, which numbered nothing

    // One line of text (no line break), and back; no value for a line that is not one.
    QByteArray encode() const;
    static std::optional<KeptWrite> decode(const QByteArray &line);
};

// The writes a copy keeps for its shared store, oldest first, in a file of its own (owner-only),
// so that neither a quit, a crash nor a power cut loses one: a write counts as kept once its
// line is on the disk. The file is a log of lines: a kept write, or "done" (the oldest is gone:
// delivered or dropped). It is rewritten only once it holds many lines that are no longer
// needed, and removed when nothing is kept. Without a file path the writes are kept in memory
// only.
//
// Used by one thread at a time.
class KeptWrites
{
public:
    struct Bound {
        int writes = 10'000;
        qint64 bytes = 16 * 1024 * 1024;
    };

    KeptWrites(QString filePath, Bound bound);

    // Reads the file; writes of an older run that carry no number get theirs from `numbered`.
    // One such write that run had on its way and that would count twice if sent again is given
    // up, with one console line. A file that cannot be read as such a log is set aside (renamed
    // beside itself) with one console line, and the copy starts with nothing.
    void load(const QString &consoleTag, const std::function<PostgresDocumentSql::Sequence()> &numbered);
    // What another copy left in `file`, for this one to keep: its writes as they stand, each
    // with its writer's id and number, under which it may have been sent already.
    static std::vector<KeptWrite> readLeftover(const QString &file, const QString &consoleTag);

    bool isEmpty() const { return m_writes.empty(); }
    int size() const { return int(m_writes.size()); }
    const QString &filePath() const { return m_filePath; }
    const Bound &bound() const { return m_bound; }

    // Keeps `writes` after the others, on the disk before it returns; gives how many of the
    // oldest went to stay within the bound.
    int keep(const std::vector<KeptWrite> &writes);
    int keep(const KeptWrite &write) { return keep(std::vector<KeptWrite>{write}); }
    const KeptWrite &at(int index) const { return m_writes.at(index).write; }
    const KeptWrite &oldest() const { return at(0); }
    void removeOldest(int count = 1);

private:
    struct Entry {
        KeptWrite write;
        qint64 bytes = 0;
    };

    bool append(const QByteArray &lines, bool sync);
    void rewrite();
    void removeFront();

    QString m_filePath;
    Bound m_bound;
    std::deque<Entry> m_writes;
    qint64 m_bytes = 0;
    int m_staleLines = 0; // lines of the file no longer needed
};
