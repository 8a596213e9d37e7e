/*
 * Tests the static helpers of ApplicationMover: which folders count as application folders, where
 * the running bundle is and where it would be moved, when a move prompt may appear, how a move
 * replaces an existing item, and how the relaunch carries the path. Every helper takes its
 * environment, home or platform name as an argument, so the tests pass a fresh QProcessEnvironment
 * or a QTemporaryDir rather than the real process state. The move tests run moveReplacing on real
 * files under a temporary folder and read them back. An empty returned string means the move
 * succeeded, and any text is an error.
 */
#include "WexloBar/shell/ApplicationMover.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Creates or truncates the file and writes the content. ASSERT_TRUE in a void helper only returns
// from this helper when the open fails, so the calling test keeps running and its later checks
// report the damage.
void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

// An unopenable file reads as the sentinel "<missing>" rather than as an empty array, so a
// vanished file can never match expected content by accident.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// Matching must work on whole path components. /optical and /usr/binaries share a text prefix with
// a system folder yet lie outside it, /usr/local/lib sits beside /usr/local/bin, and only the
// given home's Applications folder and the folders below it count for the user.
TEST(ApplicationMoverTest, KnowsTheApplicationsFolders)
{
    const QString home = QStringLiteral("/home/ada");
    // An empty environment has no override variable, so the built-in list of three folders comes
    // back.
    const QStringList systemFolders = ApplicationMover::systemApplicationsFolders(QProcessEnvironment());
    EXPECT_EQ(systemFolders, QStringList({QStringLiteral("/usr/bin"), QStringLiteral("/usr/local/bin"), QStringLiteral("/opt")}));
    struct Case
    {
        const char *what;
        const char *path;
        bool inside;
    };
    const Case cases[] = {
        {"a package's program", "/usr/bin/wexlobar", true},
        {"an install's program", "/usr/local/bin/wexlobar", true},
        {"a folder of its own under /opt", "/opt/wexlobar/bin/wexlobar", true},
        {"the user's Applications folder", "/home/ada/Applications/WexloBar.AppImage", true},
        {"a folder below the user's Applications folder", "/home/ada/Applications/tools/wexlobar", true},
        {"the user's own bin", "/home/ada/bin/wexlobar", false},
        {"a download", "/home/ada/Downloads/WexloBar.AppImage", false},
        {"a build folder", "/home/ada/src/wexlobar/build/WexloBar/wexlobar", false},
        {"a name that only begins like /opt", "/optical/wexlobar", false},
        {"a name that only begins like /usr/bin", "/usr/binaries/wexlobar", false},
        {"a folder beside /usr/local/bin", "/usr/local/lib/wexlobar", false},
        {"a name that only begins like Applications", "/home/ada/ApplicationsOld/wexlobar", false},
        {"another user's Applications folder", "/home/bob/Applications/wexlobar", false},
    };
    // Each row's what text is streamed into the failure message, so a failing row names itself.
    for (const Case &c : cases)
        EXPECT_EQ(ApplicationMover::isInApplicationsFolder(QString::fromUtf8(c.path), home, systemFolders), c.inside) << c.what;
}

// The override variable holds a colon-separated list. The trailing colon makes an empty entry,
// which is dropped, leaving two folders. Once the override is set, the built-in folders no longer
// count, so /usr/bin/wexlobar is outside.
TEST(ApplicationMoverTest, ATestMayNameTheSystemFolders)
{
    QProcessEnvironment environment;
    environment.insert(QString::fromLatin1(ApplicationMover::systemFoldersVariable), QStringLiteral("/tmp/t/usr/bin:/tmp/t/opt:"));
    const QStringList folders = ApplicationMover::systemApplicationsFolders(environment);
    EXPECT_EQ(folders, QStringList({QStringLiteral("/tmp/t/usr/bin"), QStringLiteral("/tmp/t/opt")}));
    EXPECT_TRUE(ApplicationMover::isInApplicationsFolder(QStringLiteral("/tmp/t/opt/wexlobar"), QStringLiteral("/home/ada"), folders));
    EXPECT_FALSE(ApplicationMover::isInApplicationsFolder(QStringLiteral("/usr/bin/wexlobar"), QStringLiteral("/home/ada"), folders));
}

// Without APPIMAGE the bundle is the running executable. With it, the image path wins, and the
// destination keeps the bundle's file name under the home's Applications folder.
TEST(ApplicationMoverTest, TheBundleIsTheImageWhenThereIsOne)
{
    QProcessEnvironment environment;
    EXPECT_EQ(ApplicationMover::bundlePath(environment), QCoreApplication::applicationFilePath());
    environment.insert(QStringLiteral("APPIMAGE"), QStringLiteral("/home/ada/WexloBar.AppImage"));
    EXPECT_EQ(ApplicationMover::bundlePath(environment), QStringLiteral("/home/ada/WexloBar.AppImage"));
    EXPECT_EQ(ApplicationMover::destinationFor(QStringLiteral("/home/ada/WexloBar.AppImage"),
                                               ApplicationMover::userApplicationsFolder(QStringLiteral("/home/ada"))),
              QStringLiteral("/home/ada/Applications/WexloBar.AppImage"));
}

// Prompting needs a real display platform: offscreen and minimal refuse. WEXLOBAR_NO_MOVE_PROMPT
// refuses even on xcb.
TEST(ApplicationMoverTest, NeverAsksWithoutADisplayOrInATestRun)
{
    QProcessEnvironment environment;
    EXPECT_TRUE(ApplicationMover::mayPrompt(QStringLiteral("xcb"), environment));
    EXPECT_FALSE(ApplicationMover::mayPrompt(QStringLiteral("offscreen"), environment));
    EXPECT_FALSE(ApplicationMover::mayPrompt(QStringLiteral("minimal"), environment));
    environment.insert(QStringLiteral("WEXLOBAR_NO_MOVE_PROMPT"), QStringLiteral("1"));
    EXPECT_FALSE(ApplicationMover::mayPrompt(QStringLiteral("xcb"), environment));
}

// Covers three outcomes of moveReplacing: a replace that succeeds, a failure caused by a missing
// source, and a failure the system reports after the old item was already moved out of the way.
TEST(ApplicationMoverTest, ReplacesAnExistingItemAndKeepsItWhenTheMoveFails)
{
    QTemporaryDir root;
    const QString apps = root.filePath(QStringLiteral("Applications"));
    ASSERT_TRUE(QDir().mkpath(apps));
    const QString source = root.filePath(QStringLiteral("wexlobar"));
    const QString destination = QDir(apps).filePath(QStringLiteral("wexlobar"));
    writeFile(source, "new");
    writeFile(destination, "old");

    // An empty string is success. Afterwards the destination holds the new bytes and the source is
    // gone.
    EXPECT_EQ(ApplicationMover::moveReplacing(source, destination), QString());
    EXPECT_EQ(readFile(destination), QByteArray("new"));
    EXPECT_FALSE(QFile::exists(source));
    EXPECT_EQ(QDir(apps).entryList(QDir::Files), QStringList({QStringLiteral("wexlobar")})); // nothing left aside

    // The source is gone now: the move fails, and the item in place is untouched.
    const QString error = ApplicationMover::moveReplacing(source, destination);
    EXPECT_FALSE(error.isEmpty());
    EXPECT_EQ(readFile(destination), QByteArray("new"));

    // A move the system refuses (a folder into its own inside) puts the old item back.
    const QString folderSource = root.filePath(QStringLiteral("bundle"));
    const QString inner = QDir(folderSource).filePath(QStringLiteral("inner"));
    ASSERT_TRUE(QDir().mkpath(inner));
    // The destination lies inside the source folder itself, so renaming the folder onto it cannot
    // succeed. The file already standing there is what must survive.
    const QString innerDestination = QDir(inner).filePath(QStringLiteral("bundle"));
    writeFile(innerDestination, "kept");
    EXPECT_FALSE(ApplicationMover::moveReplacing(folderSource, innerDestination).isEmpty());
    EXPECT_EQ(readFile(innerDestination), QByteArray("kept"));
    // Exactly one file remains in inner, under its own name, so nothing set aside during the
    // attempt is left behind.
    EXPECT_EQ(QDir(inner).entryList(QDir::Files), QStringList({QStringLiteral("bundle")}));
    // The source folder is untouched as well.
    EXPECT_TRUE(QFileInfo(folderSource).isDir());
}

// The home is a fresh temporary folder with no Applications subfolder, so moveReplacing must
// create one. The owner-execute bit is set before the move and checked afterwards, to show the
// file's mode travels with it.
TEST(ApplicationMoverTest, MakesTheApplicationsFolderWhenItIsMissing)
{
    QTemporaryDir home;
    const QString source = home.filePath(QStringLiteral("bin/wexlobar"));
    ASSERT_TRUE(QDir().mkpath(home.filePath(QStringLiteral("bin"))));
    writeFile(source, "program");
    QFile::setPermissions(source, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QString destination =
        ApplicationMover::destinationFor(source, ApplicationMover::userApplicationsFolder(home.path()));

    EXPECT_EQ(ApplicationMover::moveReplacing(source, destination), QString());
    EXPECT_EQ(readFile(destination), QByteArray("program"));
    EXPECT_TRUE(QFileInfo(destination).isExecutable());
    EXPECT_FALSE(QFile::exists(source));

    // Where the folder cannot be made (a file stands in its way), the program stays.
    writeFile(source, "program");
    // blocked is a regular file, so blocked/Applications cannot be made as a folder. The move
    // returns an error, and the source keeps its content.
    writeFile(home.filePath(QStringLiteral("blocked")), "a file");
    const QString blocked = home.filePath(QStringLiteral("blocked/Applications/wexlobar"));
    EXPECT_FALSE(ApplicationMover::moveReplacing(source, blocked).isEmpty());
    EXPECT_EQ(readFile(source), QByteArray("program"));
}

// The path carries quotes and a command substitution. It must reach the relaunch only as the
// fourth argument, and its text must never appear in the script passed after -c.
TEST(ApplicationMoverTest, TheRelaunchPassesThePathAsAnArgument)
{
    const QStringList args = ApplicationMover::relaunchArguments(QStringLiteral("/opt/We \"x\" $(id)"));
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args[0], QStringLiteral("-c"));
    EXPECT_FALSE(args[1].contains(QStringLiteral("$(id)")));
    EXPECT_EQ(args[3], QStringLiteral("/opt/We \"x\" $(id)"));
}

} // namespace
