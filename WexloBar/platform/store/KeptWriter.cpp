#include "WexloBar/platform/store/KeptWriter.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUuid>

#include <cerrno>
#include <cstring>
#include <limits>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

// More copies than this at once on one home is not a case worth a file of its own each.
constexpr int kMostFiles = 64;

QString newId()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QByteArray lockPath(const QString &keptFile)
{
    return QFile::encodeName(keptFile + QStringLiteral(".lock"));
}

} // namespace

KeptWriter::KeptWriter(QString basePath) : m_basePath(std::move(basePath))
{
    if (!m_basePath.isEmpty()) {
        for (int index = 1; index <= kMostFiles && m_keptFile.isEmpty(); ++index) {
            if (lock(fileAt(index), m_own)) {
                m_index = index;
                m_keptFile = fileAt(index);
            } else if (errno != EWOULDBLOCK) {
                qWarning().noquote() << "[DocumentStore] cannot hold the kept writes in" << fileAt(index) << ":"
                                     << QString::fromLocal8Bit(std::strerror(errno))
                                     << "- writes are kept in memory until the copy ends";
                break;
            }
        }
    }
    if (m_keptFile.isEmpty()) {
        m_id = newId();
        m_reserved = std::numeric_limits<qint64>::max();
        return;
    }
    loadIdentity();
}

KeptWriter::~KeptWriter()
{
    for (auto &[file, held] : m_leftovers)
        ::close(held.fd);
    if (m_own.fd >= 0)
        ::close(m_own.fd);
}

QString KeptWriter::fileAt(int index) const
{
    if (index == 1)
        return m_basePath;
    const QFileInfo base(m_basePath);
    const QString suffix = base.completeSuffix();
    const QString stem = suffix.isEmpty() ? m_basePath : m_basePath.chopped(suffix.size() + 1);
    return suffix.isEmpty() ? QStringLiteral("%1-%2").arg(stem).arg(index) : QStringLiteral("%1-%2.%3").arg(stem).arg(index).arg(suffix);
}

// Owner-only; the lock goes with the process, so that a copy that was killed blocks nobody.
bool KeptWriter::lock(const QString &keptFile, Held &held)
{
    const int fd = ::open(lockPath(keptFile).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        ::close(fd);
        errno = error;
        return false;
    }
    held.fd = fd;
    return true;
}

void KeptWriter::loadIdentity()
{
    QByteArray contents(4096, Qt::Uninitialized);
    const ssize_t read = ::pread(m_own.fd, contents.data(), contents.size(), 0);
    contents.truncate(std::max<ssize_t>(read, 0));
    const QJsonObject identity = QJsonDocument::fromJson(contents).object();
    const QString id = identity.value(QLatin1String("writer")).toString();
    const qint64 reserved = identity.value(QLatin1String("reserved")).toInteger(-1);
    if (QUuid::fromString(id).isNull() || reserved < 0) {
        // A new file, or one cut short by a power cut: a new id starts its numbers afresh, which
        // no write sent before can match.
        m_id = newId();
        m_next = 1;
        m_reserved = 0;
        return;
    }
    m_id = id;
    m_next = reserved + 1;
    m_reserved = reserved;
}

void KeptWriter::saveIdentity()
{
    const QByteArray contents = QJsonDocument(QJsonObject{{QStringLiteral("writer"), m_id}, {QStringLiteral("reserved"), m_reserved}})
                                    .toJson(QJsonDocument::Compact)
        + '\n';
    const bool saved = ::ftruncate(m_own.fd, 0) == 0 && ::pwrite(m_own.fd, contents.constData(), contents.size(), 0) == contents.size()
        && ::fdatasync(m_own.fd) == 0;
    if (saved)
        return;
    // The next run would start this id's numbers below ones handed out now: this run goes on
    // under an id of its own, whose numbers nobody else has.
    qWarning().noquote() << "[DocumentStore] cannot note the writer's numbers in" << QString::fromLocal8Bit(lockPath(m_keptFile)) << ":"
                         << QString::fromLocal8Bit(std::strerror(errno)) << "- this run writes under a new id";
    m_id = newId();
    m_reserved = std::numeric_limits<qint64>::max();
}

qint64 KeptWriter::next()
{
    if (m_next > m_reserved) {
        m_reserved = m_next + reservedAtOnce - 1;
        saveIdentity();
    }
    return m_next++;
}

QStringList KeptWriter::takeLeftovers()
{
    QStringList taken;
    if (m_keptFile.isEmpty())
        return taken;
    for (int index = 1; index <= kMostFiles; ++index) {
        const QString file = fileAt(index);
        if (index == m_index || m_leftovers.count(file) || !QFile::exists(file))
            continue;
        Held held;
        if (lock(file, held)) {
            m_leftovers.emplace(file, held);
            taken << file;
        }
    }
    return taken;
}

void KeptWriter::letGo(const QString &keptFile)
{
    const auto it = m_leftovers.find(keptFile);
    if (it == m_leftovers.end())
        return;
    // Its writes go on with this copy's, under their writer's id and numbers: the file's next
    // owner writes under a new id, or its higher numbers, applied first, would make the server
    // take the writes handed on for done. Should the id stay, so does the file, whose owner then
    // sends those writes before its own.
    if (::ftruncate(it->second.fd, 0) == 0 && ::fdatasync(it->second.fd) == 0)
        QFile::remove(keptFile);
    ::close(it->second.fd);
    m_leftovers.erase(it);
}
