/*
 * Mounts a size-limited tmpfs over a folder and fills it with one filler file to imitate a full
 * disk. A refused mount records a reason instead of throwing, fill() then returns false, and the
 * destructor unmounts only a mount it made.
 */
#include "tests/support/SmallFileSystem.h"

#include <QDir>
#include <QFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

SmallFileSystem::SmallFileSystem(QString mountPoint, qint64 sizeBytes) : m_mountPoint(std::move(mountPoint))
{
    if (!QDir().mkpath(m_mountPoint)) {
        m_whyNot = QStringLiteral("cannot create ") + m_mountPoint;
        return;
    }
    const QByteArray options = "size=" + QByteArray::number(sizeBytes) + ",mode=0700";
    // Mounted with nosuid and nodev; mode 0700 keeps the mount's root private to the mounting
    // user.
    if (::mount("tmpfs", QFile::encodeName(m_mountPoint).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData()) != 0) {
        m_whyNot = QStringLiteral("mounting a tmpfs was refused (%1); it needs root").arg(QString::fromLocal8Bit(std::strerror(errno)));
        return;
    }
    m_mounted = true;
}

SmallFileSystem::~SmallFileSystem()
{
    if (m_mounted)
        ::umount2(QFile::encodeName(m_mountPoint).constData(), MNT_DETACH);
}

qint64 SmallFileSystem::freeBytes() const
{
    struct statvfs info {};
    if (::statvfs(QFile::encodeName(m_mountPoint).constData(), &info) != 0)
        return -1;
    // Free space for unprivileged writers is the available blocks times the fragment size; the
    // result is -1 when statvfs fails.
    return qint64(info.f_bavail) * qint64(info.f_frsize);
}

bool SmallFileSystem::fill(qint64 leaveFree)
{
    if (!m_mounted)
        return false;
    const int fd = ::open(QFile::encodeName(fillerPath()).constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    const QByteArray page(4096, 'f');
    while (freeBytes() > leaveFree) {
        // Writes a page at a time but never past the target: with 5000 bytes free and leaveFree
        // 1000, it writes 4000 bytes once.
        const qint64 chunk = std::min<qint64>(page.size(), freeBytes() - leaveFree);
        if (::write(fd, page.constData(), size_t(chunk)) <= 0)
            break;
    }
    // tmpfs counts whole pages: a last byte takes the last partly used one.
    while (leaveFree == 0 && ::write(fd, "f", 1) == 1) {
    }
    ::close(fd);
    // For a target of 0, success means no free byte is left; otherwise it means at most leaveFree
    // bytes remain.
    return leaveFree == 0 ? freeBytes() == 0 : freeBytes() <= leaveFree;
}

void SmallFileSystem::freeUp()
{
    QFile::remove(fillerPath());
}
