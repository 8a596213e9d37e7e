#pragma once

#include "WexloBar/platform/store/DocumentStore.h"
#include "WexloBar/platform/store/PostgresDocumentSql.h"

#include <QByteArray>
#include <QString>

#include <deque>
#include <optional>

// One write the shared store keeps until its server takes it: where, what and how, with its
// transforms unresolved, so that the server works them out when the write arrives (a server
// timestamp is the server's time then).
struct KeptWrite {
    DocumentPath path;
    FieldMap data;
    PostgresDocumentSql::WriteKind kind = PostgresDocumentSql::WriteKind::merge;

    // Sent twice, it would count twice: it holds an increment.
    bool countsTwice() const;

    // One line of text (no line break), and back; no value for a line that is not one.
    QByteArray encode() const;
    static std::optional<KeptWrite> decode(const QByteArray &line);
};

// The writes a copy keeps for its shared store, oldest first, in a file of its own (owner-only),
// so that neither a quit nor a crash loses one. The file is a log of lines: a kept write, "sent"
// (the oldest is on its way to the server), "unsent" (it surely did not reach the server after
// all), "done" (the oldest is gone: delivered, given up or dropped). It is rewritten only once it holds many lines that are no longer needed, and
// emptied when nothing is kept. Without a file path the writes are kept in memory only.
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

    // Reads the file. A write the last run had on its way and that would count twice if sent
    // again is given up (counted in `givenUp`). A file that cannot be read as such a log is set
    // aside (renamed beside itself) with one console line, and the copy starts with nothing.
    void load(const QString &consoleTag);
    int givenUpAtLoad() const { return m_givenUpAtLoad; }

    bool isEmpty() const { return m_writes.empty(); }
    int size() const { return int(m_writes.size()); }
    const QString &filePath() const { return m_filePath; }
    const Bound &bound() const { return m_bound; }

    // Keeps `write` after the others; gives how many of the oldest went to stay within the bound.
    int keep(const KeptWrite &write);
    const KeptWrite &oldest() const { return m_writes.front().write; }
    // The oldest is on its way: should this run end before its answer, the next gives it up
    // when it would count twice.
    void markOldestSent();
    void markOldestNotSent();
    void removeOldest();

private:
    struct Entry {
        KeptWrite write;
        qint64 bytes = 0;
        bool sent = false;
    };

    void append(const QByteArray &line);
    void rewrite();
    void removeFront();

    QString m_filePath;
    Bound m_bound;
    std::deque<Entry> m_writes;
    qint64 m_bytes = 0;
    int m_staleLines = 0; // lines of the file no longer needed
    int m_givenUpAtLoad = 0;
};
