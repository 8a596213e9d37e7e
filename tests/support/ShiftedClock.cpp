/*
 * Prepares a temporary folder that any user can enter, writes the offset file inside it, and
 * builds the environment that preloads libfaketime to read that file. The constructor writes a
 * zero offset at once, so a process started from environment() before any setOffset call runs on
 * real time.
 */
#include "tests/support/ShiftedClock.h"

#include "tests/support/TestServerProcess.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace {

using TestServerProcess::failure;

// Debian's libfaketime package installs it under the multiarch folder.
QString libraryPath()
{
    // Each subfolder of /usr/lib is tried as an architecture folder; the first one holding the
    // library wins, and if none does, a failure is thrown.
    const QStringList found = QDir(QStringLiteral("/usr/lib")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &folder : found) {
        const QString path = QStringLiteral("/usr/lib/%1/faketime/libfaketime.so.1").arg(folder);
        if (QFile::exists(path))
            return path;
    }
    throw failure(QStringLiteral("libfaketime.so.1 is not under /usr/lib/<arch>/faketime: scripts/install-deps.sh installs "
                                 "Debian's libfaketime package, which the tests of a stepped clock need"));
}

} // namespace

ShiftedClock::ShiftedClock() : m_folder(QDir::tempPath() + QStringLiteral("/wexlobar-clock-XXXXXX"))
{
    // The owner has full access, while group and others may only read and enter, so a server
    // running as another user can reach the file but cannot change the folder.
    const auto everyoneEnters = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup
                                | QFile::ReadOther | QFile::ExeOther;
    if (!m_folder.isValid() || !QFile::setPermissions(m_folder.path(), everyoneEnters))
        throw failure(QStringLiteral("no temporary folder for a shifted clock"));
    m_file = m_folder.filePath(QStringLiteral("offset"));
    setOffset(std::chrono::seconds(0));
}

QProcessEnvironment ShiftedClock::environment() const
{
    QProcessEnvironment environment;
    environment.insert(QStringLiteral("LD_PRELOAD"), libraryPath());
    environment.insert(QStringLiteral("FAKETIME_TIMESTAMP_FILE"), m_file);
    environment.insert(QStringLiteral("FAKETIME_NO_CACHE"), QStringLiteral("1")); // read at each look, not every 10 s
    environment.insert(QStringLiteral("FAKETIME_DONT_FAKE_MONOTONIC"), QStringLiteral("1"));
    return environment;
}

void ShiftedClock::setOffset(std::chrono::seconds offset)
{
    QSaveFile file(m_file);
    const qint64 seconds = offset.count();
    // The offset always carries a sign: 90 s gives "+90s", -30 s gives "-30s" because the number
    // brings its own minus, and 0 gives "+0s".
    const QByteArray text = (seconds < 0 ? QByteArray() : QByteArray("+")) + QByteArray::number(seconds) + "s\n";
    const auto readable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
    // Permissions are set before commit, and commit moves the whole file into place; if any step
    // fails, the function throws.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(text) == text.size() && file.setPermissions(readable)
                         && file.commit();
    if (!written)
        throw failure(QStringLiteral("cannot write the shifted clock's offset to ") + m_file);
}
