/*
 * Finds whether the running program already sits in a system or user Applications folder, and
 * moves it into one when asked. bundlePath and isInApplicationsFolder locate it, destinationFor
 * names the target, moveReplacing moves it, and relaunchArguments starts the moved copy through
 * sh. The functions keep no state between calls.
 */
#include "WexloBar/shell/ApplicationMover.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

namespace ApplicationMover {

QStringList systemApplicationsFolders(const QProcessEnvironment &environment)
{
    // A set variable replaces the built-in list. Empty parts are skipped, so "/a::/b" gives two
    // folders.
    const QString given = environment.value(QString::fromLatin1(systemFoldersVariable));
    if (!given.isEmpty())
        return given.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return {QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/opt")};
}

QString userApplicationsFolder(const QString &homeDir)
{
    return QDir(homeDir).filePath(QStringLiteral("Applications"));
}

QString bundlePath(const QProcessEnvironment &environment)
{
    const QString image = environment.value(QStringLiteral("APPIMAGE"));
    if (!image.isEmpty())
        return image;
    return QCoreApplication::applicationFilePath();
}

static bool isInside(const QString &path, QString folder)
{
    if (folder.isEmpty())
        return false;
    // Trailing slashes are trimmed so that "/opt/" matches like "/opt". A lone "/" is kept rather
    // than emptied.
    while (folder.size() > 1 && folder.endsWith(QLatin1Char('/')))
        folder.chop(1);
    // By whole path components: "/optical/x" is not inside "/opt".
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

bool isInApplicationsFolder(const QString &bundlePath, const QString &homeDir, const QStringList &systemFolders)
{
    for (const QString &folder : systemFolders) {
        if (isInside(bundlePath, folder))
            return true;
    }
    return isInside(bundlePath, userApplicationsFolder(homeDir));
}

bool mayPrompt(const QString &platformName, const QProcessEnvironment &environment)
{
    if (environment.value(QStringLiteral("WEXLOBAR_NO_MOVE_PROMPT")) == QLatin1String("1"))
        return false;
    return platformName != QLatin1String("offscreen") && platformName != QLatin1String("minimal");
}

QString destinationFor(const QString &bundlePath, const QString &applicationsFolder)
{
    return QDir(applicationsFolder).filePath(QFileInfo(bundlePath).fileName());
}

// Only a real folder goes through QDir. A file or any symlink, even one to a folder, takes the
// QFile branch.
static bool moveItem(const QString &from, const QString &to)
{
    const QFileInfo info(from);
    if (info.isDir() && !info.isSymLink())
        return QDir().rename(from, to);
    return QFile::rename(from, to); // copies across file systems
}

static bool removeItem(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir() && !info.isSymLink())
        return QDir(path).removeRecursively();
    return QFile::remove(path);
}

QString moveReplacing(const QString &source, const QString &destination)
{
    const QFileInfo sourceInfo(source);
    if (!sourceInfo.exists())
        return QStringLiteral("The file “%1” doesn’t exist.").arg(source);
    // A move onto itself counts as success before anything is created or set aside.
    if (QFileInfo(source).absoluteFilePath() == QFileInfo(destination).absoluteFilePath())
        return {};
    const QFileInfo destinationFolder(QFileInfo(destination).absolutePath());
    if (!destinationFolder.isDir() && !QDir().mkpath(destinationFolder.filePath()))
        return QStringLiteral("The folder “%1” couldn’t be created.").arg(destinationFolder.filePath());

    QString aside;
    // QFileInfo::exists is false for a dangling link, so the isSymLink test makes sure such a link
    // is set aside too.
    if (QFileInfo::exists(destination) || QFileInfo(destination).isSymLink()) {
        // The aside name is the destination plus ".old-" and the first eight hex digits of a fresh
        // UUID.
        aside = destination + QStringLiteral(".old-") + QUuid::createUuid().toString(QUuid::Id128).left(8);
        if (!moveItem(destination, aside))
            return QStringLiteral("You don’t have permission to replace “%1”.").arg(destination);
    }
    if (!moveItem(source, destination)) {
        if (!aside.isEmpty())
            moveItem(aside, destination);
        return QStringLiteral("“%1” couldn’t be moved to “%2”.").arg(QFileInfo(source).fileName(), destinationFolder.filePath());
    }
    // A failed removal of the set-aside item is not reported, and the move still counts as done.
    if (!aside.isEmpty())
        removeItem(aside);
    // A program copied across file systems keeps running only if it stays executable.
    QFile::setPermissions(destination, QFile::permissions(destination) | QFile::ExeOwner);
    return {};
}

QStringList relaunchArguments(const QString &destination)
{
    // The path travels as $1, with "sh" as $0, so the shell never parses it as code. exec replaces
    // the shell, and all output is dropped.
    return {QStringLiteral("-c"), QStringLiteral("sleep 0.3; exec \"$1\" </dev/null >/dev/null 2>&1"),
            QStringLiteral("sh"), destination};
}

} // namespace ApplicationMover
