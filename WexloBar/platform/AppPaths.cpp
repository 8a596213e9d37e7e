/*
 * Builds the config and data folder paths from Qt's writable generic locations plus a WexloBar
 * folder, and creates each one with owner-only rights on every call.
 */
#include "WexloBar/platform/AppPaths.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

namespace AppPaths {

bool ensurePrivateDir(const QString &dir)
{
    if (!QDir().mkpath(dir))
        return false;
    // mkpath also succeeds for a folder that already exists, so its rights are set again on each
    // call: only the owner may read, write or enter it.
    return QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QString configDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + QStringLiteral("/WexloBar");
    // The result is ignored, so the path comes back even when the folder could not be made.
    ensurePrivateDir(dir);
    return dir;
}

QString dataDir()
{
    const QString dir = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + QStringLiteral("/WexloBar");
    ensurePrivateDir(dir);
    return dir;
}

} // namespace AppPaths
