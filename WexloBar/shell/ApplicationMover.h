#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Moving the running program into an Applications folder.
namespace ApplicationMover {

// Names other system folders, ':'-separated, in place of the built-in ones; only for tests,
// which cannot put a program into /usr/bin.
inline constexpr char systemFoldersVariable[] = "WEXLOBAR_SYSTEM_APP_FOLDERS";

// Where a package or an install puts a program: /usr/bin, /usr/local/bin and /opt (these
// belong to root, so nothing is ever moved into them).
QStringList systemApplicationsFolders(const QProcessEnvironment &environment);
// The user's Applications folder, where the move goes: <home>/Applications.
QString userApplicationsFolder(const QString &homeDir);

// The running program: $APPIMAGE when set (the image, not its mounted inside), else the
// executable itself.
QString bundlePath(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// True when `bundlePath` is inside one of the system folders or the user's Applications folder.
bool isInApplicationsFolder(const QString &bundlePath, const QString &homeDir, const QStringList &systemFolders);

// Whether start-up may ask at all: never without a real display, nor in a test run
// (WEXLOBAR_NO_MOVE_PROMPT=1, or the offscreen/minimal platforms).
bool mayPrompt(const QString &platformName, const QProcessEnvironment &environment);

// Where the moved program goes.
QString destinationFor(const QString &bundlePath, const QString &applicationsFolder);

// Moves `source` to `destination`, creating the destination's folder when it is missing. An
// item already at the destination is first moved aside and restored when the move fails, so a
// failure never loses it; it is deleted only after the move succeeded. Returns an empty text on
// success, else the reason.
QString moveReplacing(const QString &source, const QString &destination);

// The shell that starts the moved program 0.3 s later; the path is "$1", never spliced.
QStringList relaunchArguments(const QString &destination);

} // namespace ApplicationMover
