#pragma once

#include <QString>
#include <QStringList>
#include <optional>

// Starting at log-in, as an XDG autostart entry (~/.config/autostart/wexlobar.desktop).
namespace LoginItem {

QString entryPath();
// The program the entry starts: $APPIMAGE when set, else the running executable.
QString programPath();

// Writes (true) or removes (false) the entry. Returns an error text on failure.
std::optional<QString> setRegistered(bool registered);
bool isRegistered();

// One argument of an Exec line, quoted as the Desktop Entry Specification asks.
QString quoteExecArgument(const QString &argument);
// The whole desktop file text for `program`.
QString desktopEntry(const QString &program);

} // namespace LoginItem
