#include "WexloBar/shell/ApplicationMover.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

void writeFile(const QString &path, const QByteArray &content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

TEST(ApplicationMoverTest, KnowsTheApplicationsFolders)
{
    const QString home = QStringLiteral("/home/ada");
    struct Case
    {
        const char *path;
        bool inside;
    };
    for (const Case &c : {Case{"/opt/WexloBar", true}, Case{"/opt/wexlobar/bin/wexlobar", true},
                          Case{"/home/ada/Applications/WexloBar.AppImage", true},
                          Case{"/home/ada/Downloads/WexloBar.AppImage", false}, Case{"/optical/wexlobar", false},
                          Case{"/home/ada/ApplicationsOld/wexlobar", false}, Case{"/usr/bin/wexlobar", false}}) {
        EXPECT_EQ(ApplicationMover::isInApplicationsFolder(QString::fromUtf8(c.path), home), c.inside) << c.path;
    }
}

TEST(ApplicationMoverTest, TheBundleIsTheImageWhenThereIsOne)
{
    QProcessEnvironment environment;
    EXPECT_EQ(ApplicationMover::bundlePath(environment), QCoreApplication::applicationFilePath());
    environment.insert(QStringLiteral("APPIMAGE"), QStringLiteral("/home/ada/WexloBar.AppImage"));
    EXPECT_EQ(ApplicationMover::bundlePath(environment), QStringLiteral("/home/ada/WexloBar.AppImage"));
    EXPECT_EQ(ApplicationMover::destinationFor(QStringLiteral("/home/ada/WexloBar.AppImage"), QStringLiteral("/opt")),
              QStringLiteral("/opt/WexloBar.AppImage"));
}

TEST(ApplicationMoverTest, NeverAsksWithoutADisplayOrInATestRun)
{
    QProcessEnvironment environment;
    EXPECT_TRUE(ApplicationMover::mayPrompt(QStringLiteral("xcb"), environment));
    EXPECT_FALSE(ApplicationMover::mayPrompt(QStringLiteral("offscreen"), environment));
    EXPECT_FALSE(ApplicationMover::mayPrompt(QStringLiteral("minimal"), environment));
    environment.insert(QStringLiteral("WEXLOBAR_NO_MOVE_PROMPT"), QStringLiteral("1"));
    EXPECT_FALSE(ApplicationMover::mayPrompt(QStringLiteral("xcb"), environment));
}

TEST(ApplicationMoverTest, ReplacesAnExistingItemAndKeepsItWhenTheMoveFails)
{
    QTemporaryDir root;
    const QString apps = root.filePath(QStringLiteral("Applications"));
    ASSERT_TRUE(QDir().mkpath(apps));
    const QString source = root.filePath(QStringLiteral("wexlobar"));
    const QString destination = QDir(apps).filePath(QStringLiteral("wexlobar"));
    writeFile(source, "new");
    writeFile(destination, "old");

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
    const QString innerDestination = QDir(inner).filePath(QStringLiteral("bundle"));
    writeFile(innerDestination, "kept");
    EXPECT_FALSE(ApplicationMover::moveReplacing(folderSource, innerDestination).isEmpty());
    EXPECT_EQ(readFile(innerDestination), QByteArray("kept"));
    EXPECT_EQ(QDir(inner).entryList(QDir::Files), QStringList({QStringLiteral("bundle")}));
    EXPECT_TRUE(QFileInfo(folderSource).isDir());
}

TEST(ApplicationMoverTest, TheRelaunchPassesThePathAsAnArgument)
{
    const QStringList args = ApplicationMover::relaunchArguments(QStringLiteral("/opt/We \"x\" $(id)"));
    ASSERT_EQ(args.size(), 4);
    EXPECT_EQ(args[0], QStringLiteral("-c"));
    EXPECT_FALSE(args[1].contains(QStringLiteral("$(id)")));
    EXPECT_EQ(args[3], QStringLiteral("/opt/We \"x\" $(id)"));
}

} // namespace
