#pragma once

#include <QString>

// A real, small file system (tmpfs) mounted over a folder, to see what the application does on
// a full disk. Mounting needs root (CAP_SYS_ADMIN); where it is refused, isMounted() is false
// and whyNot() says why, so that a test can skip with that reason. Unmounted when it goes.
class SmallFileSystem
{
public:
    explicit SmallFileSystem(QString mountPoint, qint64 sizeBytes = 64 * 1024);
    ~SmallFileSystem();
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool isMounted() const { return m_mounted; }
    QString whyNot() const { return m_whyNot; }
    QString mountPoint() const { return m_mountPoint; }

    // Takes the free space with a filler file until at most `leaveFree` bytes are left (0: the
    // disk is full, every further write fails with "No space left on device").
    bool fill(qint64 leaveFree = 0);
    // Removes the filler file again.
    void freeUp();
    qint64 freeBytes() const;

private:
    QString fillerPath() const { return m_mountPoint + QStringLiteral("/.filler"); }

    QString m_mountPoint;
    bool m_mounted = false;
    QString m_whyNot;
};
