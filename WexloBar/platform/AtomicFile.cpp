#include "WexloBar/platform/AtomicFile.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// A rename is on the disk only once its folder is: without this, a power cut can bring back the
// old file (or none) after the new one was reported written.
void syncFolderOf(const QString &path)
{
    const int folder = ::open(QFile::encodeName(QFileInfo(path).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0)
        return;
    ::fsync(folder);
    ::close(folder);
}

} // namespace

namespace AtomicFile {

std::optional<QString> replace(const QString &path, const QByteArray &contents,
                               std::optional<QFileDevice::Permissions> permissions)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    if (permissions && !file.setPermissions(*permissions)) {
        const QString error = file.errorString();
        file.cancelWriting();
        return error;
    }

    std::optional<QString> failure;
    const qint64 written = file.write(contents);
    if (written != contents.size()) {
        // After a short count, writing the rest gives the error that names the cause.
        if (written > 0 && file.error() == QFileDevice::NoError)
            file.write(contents.constData() + written, contents.size() - written);
        const QString cause = file.error() != QFileDevice::NoError ? file.errorString() : QStringLiteral("short write");
        failure = written > 0 ? QStringLiteral("%1 (%2 of %3 bytes written)").arg(cause).arg(written).arg(contents.size()) : cause;
    } else if (!file.flush()) {
        failure = file.errorString();
    } else if (::fsync(file.handle()) != 0 && errno != EINVAL && errno != EROFS) {
        // Delayed allocation can report a full disk only here; EINVAL/EROFS: no syncing at
        // all on this kind of file, which is no shortfall.
        failure = QString::fromLocal8Bit(std::strerror(errno));
    }
    if (failure) {
        file.cancelWriting();
        file.commit(); // drops the temporary file; the old one stays
        return failure;
    }
    if (!file.commit())
        return file.errorString();
    syncFolderOf(path);
    return std::nullopt;
}

} // namespace AtomicFile
