#pragma once

#include <QByteArray>
#include <QFileDevice>
#include <QString>

#include <optional>

// Replacing a whole file so that it is either the old file or the complete new one.
//
// QSaveFile alone is not enough: in Qt 6.4 its commit() still renames the temporary file over
// the old one after a short write or a failed flush (a full disk), leaving a cut-off or empty
// file in place of a good one while reporting success.
namespace AtomicFile {

// Writes `contents` to a temporary file beside `path`, checks that every byte was written,
// flushed and synced, and only then renames it over `path` and syncs the folder. On any
// shortfall the temporary file is dropped and `path` stays as it was. Gives the cause ("No space
// left on device", …) on failure. `permissions`, when given, apply to the new file from its first
// byte.
std::optional<QString> replace(const QString &path, const QByteArray &contents,
                               std::optional<QFileDevice::Permissions> permissions = std::nullopt);

} // namespace AtomicFile
