#pragma once

#include <QString>

// Where WexloBar keeps its files. Both follow the XDG base-directory variables
// (XDG_CONFIG_HOME, XDG_DATA_HOME), so tests point them at temporary folders.
namespace AppPaths {

// ~/.config/WexloBar (created on first call, owner-only).
QString configDir();
// ~/.local/share/WexloBar (created on first call, owner-only).
QString dataDir();

// Creates `dir` (and parents) and restricts it to its owner.
bool ensurePrivateDir(const QString &dir);

} // namespace AppPaths
