#pragma once

#include <QString>
#include <QStringList>

#include <map>

// A copy's identity as a writer of the shared store, and the kept-writes file that goes with it.
//
// A home holds one kept-writes file per copy that runs at once ("kept-writes.jsonl", then
// "kept-writes-2.jsonl", …), each owned by one copy at a time through an advisory lock on a
// file beside it ("….lock"), which the system lets go when its copy ends, however it ends. The
// lock file also holds the writer's id and how far its numbers have been handed out, so that a
// number, once used, is never used again by that id: the server applies a write of a writer only
// when its number is higher than that writer's last applied one. Copies sharing a home from two
// sessions or machines thus each write a file of their own under an id of their own.
//
// Used by one thread at a time.
class KeptWriter
{
public:
    // Takes the first of the files of `basePath` that nobody holds. Without a path (or when no
    // file can be had), writes are kept in memory only, under an id of this run.
    explicit KeptWriter(QString basePath);
    ~KeptWriter();
    KeptWriter(const KeptWriter &) = delete;
    KeptWriter &operator=(const KeptWriter &) = delete;

    const QString &id() const { return m_id; }
    // The kept-writes file this copy owns; empty for memory only.
    const QString &keptFile() const { return m_keptFile; }

    // The next number of this writer, higher than any it gave before, in this run or another.
    qint64 next();

    // The other kept-writes files beside this copy's that hold writes and that nobody holds
    // (left by a copy that ended), each held from now until letGo().
    QStringList takeLeftovers();
    // Removes a leftover file whose writes were taken over, and its writer's id with it (the
    // file's next owner writes under a new one), and lets go of its lock.
    void letGo(const QString &keptFile);

    static constexpr qint64 reservedAtOnce = 1024;

private:
    struct Held {
        int fd = -1;
    };

    QString fileAt(int index) const;
    static bool lock(const QString &keptFile, Held &held);
    void loadIdentity();
    void saveIdentity();

    QString m_basePath;
    QString m_keptFile;
    int m_index = 0;
    Held m_own;
    std::map<QString, Held> m_leftovers;
    QString m_id;
    qint64 m_next = 1;
    qint64 m_reserved = 0; // numbers up to this one may have been handed out
};
