#pragma once

#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Moving the running program into an Applications folder.
namespace ApplicationMover {

// The system-wide Applications folder.
QString systemApplicationsFolder(); // "/opt"
// The user's Applications folder: <home>/Applications.
QString userApplicationsFolder(const QString &homeDir);

// The running program: $APPIMAGE when set (the image, not its mounted inside), else the
// executable itself.
QString bundlePath(const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment());

// True when `bundlePath` is inside the system or the user's Applications folder.
bool isInApplicationsFolder(const QString &bundlePath, const QString &homeDir);

// Whether start-up may ask at all: never without a real display, nor in a test run
// (WEXLOBAR_NO_MOVE_PROMPT=1, or the offscreen/minimal platforms).
bool mayPrompt(const QString &platformName, const QProcessEnvironment &environment);

// Where the moved program goes.
QString destinationFor(const QString &bundlePath, const QString &applicationsFolder);

// Moves `source` to `destination`. An item already at the destination is first moved aside
// and restored when the move fails, so a failure never loses it; it is deleted only after the
// move succeeded. Returns an empty text on success, else the reason.
QString moveReplacing(const QString &source, const QString &destination);

// The shell that starts the moved program 0.3 s later; the path is "$1", never spliced.
QStringList relaunchArguments(const QString &destination);

} // namespace ApplicationMover
