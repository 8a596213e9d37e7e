#include "tests/support/SmallFileSystem.h"
#include "tests/support/TestHostedServices.h"

#include "WexloBar/engine/SettingsKeys.h"
#include "WexloBar/platform/AuthClient.h"
#include "WexloBar/platform/LoginItem.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include <memory>

namespace {

// The settings, data and autostart folders on one small real file system (a 64 KiB tmpfs
// over the test's home), which the test fills up.
class FullDiskTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        disk = std::make_unique<SmallFileSystem>(home->path());
        if (!disk->isMounted())
            GTEST_SKIP() << "needs a small tmpfs for a full disk: " << disk->whyNot().toStdString();
        QDir().mkpath(configDir());
        QDir().mkpath(dataDir());
    }
    void TearDown() override
    {
        IsolatedTest::TearDown();
        disk.reset(); // before the home folder goes
    }

    QString identityPath() const { return dataDir() + QStringLiteral("/identity"); }

    // The names in a folder, the filler left out.
    static QStringList namesIn(const QString &dir)
    {
        return QDir(dir).entryList(QDir::Files | QDir::NoDotAndDotDot, QDir::Name);
    }
    static int linesStartingWith(const ConsoleCapture &console, const QString &prefix)
    {
        int count = 0;
        for (const QString &line : console.lines())
            count += line.startsWith(prefix);
        return count;
    }

    std::unique_ptr<SmallFileSystem> disk;
};

} // namespace

TEST_F(FullDiskTest, ASettingChangedOnAFullDiskKeepsTheOldFileAndTheNewValue)
{
    // Full: not one byte fits; a small file fails only at the flush, a large one at the
    // write. Short: part of the new file fits, the rest does not.
    struct Case { const char *what; qint64 leaveFree; QStringList stack; };
    const QStringList bigStack(800, QStringLiteral("Service name")); // about 20 KB of settings
    const Case cases[] = {
        {"full, a small file", 0, {QStringLiteral("Acme Cloud")}},
        {"full, a large file", 0, bigStack},
        {"short", 8192, bigStack},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        disk->freeUp();
        QFile::remove(defaults->filePath());
        defaults = std::make_unique<UserDefaults>(configDir() + QStringLiteral("/defaults.json"));
        UserDefaults::setStandard(defaults.get());

        defaults->setString(SettingsKeys::webhookURL, QStringLiteral("https://hooks.example.com/team"));
        defaults->setStringList(SettingsKeys::myStack, c.stack);
        defaults->setBool(SettingsKeys::notificationsEnabled, true);
        const QByteArray before = fileContents(defaults->filePath());
        ASSERT_FALSE(before.isEmpty());
        ASSERT_TRUE(disk->fill(c.leaveFree));

        ConsoleCapture console;
        defaults->setBool(SettingsKeys::notificationsEnabled, false);
        defaults->setString(QStringLiteral("another"), QStringLiteral("change"));
        defaults->remove(SettingsKeys::webhookURL);

        // The file on disk is the old one, whole and valid; nothing half-written lies beside it.
        EXPECT_EQ(fileContents(defaults->filePath()), before);
        EXPECT_TRUE(QJsonDocument::fromJson(before).isObject());
        EXPECT_EQ(namesIn(configDir()), QStringList{QStringLiteral("defaults.json")});
        // One line names the failure, however many writes failed.
        EXPECT_EQ(linesStartingWith(console, QStringLiteral("[defaults]")), 1) << console.lines().join('\n').toStdString();
        EXPECT_TRUE(console.contains(QStringLiteral("No space left on device")));
        // The store serves the new values.
        EXPECT_EQ(defaults->boolValue(SettingsKeys::notificationsEnabled), false);
        EXPECT_EQ(defaults->stringValue(QStringLiteral("another")), QStringLiteral("change"));
        EXPECT_FALSE(defaults->contains(SettingsKeys::webhookURL));

        // Space freed, the next start finds every setting saved before the disk filled up.
        disk->freeUp();
        const auto restarted = reopenDefaults();
        EXPECT_EQ(restarted->stringValue(SettingsKeys::webhookURL), QStringLiteral("https://hooks.example.com/team"));
        EXPECT_EQ(restarted->stringListValue(SettingsKeys::myStack), c.stack);
        EXPECT_EQ(restarted->boolValue(SettingsKeys::notificationsEnabled), true);

        // A save that works writes everything kept in memory, and a later failure is told again.
        defaults->setInteger(QStringLiteral("count"), 1);
        const auto saved = reopenDefaults();
        EXPECT_EQ(saved->boolValue(SettingsKeys::notificationsEnabled), false);
        EXPECT_EQ(saved->stringValue(QStringLiteral("another")), QStringLiteral("change"));
        ASSERT_TRUE(disk->fill(c.leaveFree));
        defaults->setInteger(QStringLiteral("count"), 2);
        EXPECT_EQ(linesStartingWith(console, QStringLiteral("[defaults]")), 2);
    }
}

TEST_F(FullDiskTest, SignInOnAFullDiskLeavesNoIdentityFileAndWorksOnceThereIsSpace)
{
    ASSERT_TRUE(disk->fill());
    {
        LocalAuthClient client(identityPath());
        const auto error = taskError(client.signInAnonymously());
        ASSERT_TRUE(error);
        EXPECT_TRUE(error->message().contains(QStringLiteral("No space left on device"))) << error->message().toStdString();
        EXPECT_FALSE(client.currentUserId());
        // Never a short or empty identity file.
        EXPECT_FALSE(QFile::exists(identityPath()));
        EXPECT_EQ(namesIn(dataDir()), QStringList());
    }

    disk->freeUp();
    LocalAuthClient nextStart(identityPath());
    const std::optional<QString> signedIn = taskValue(nextStart.signInAnonymously());
    ASSERT_TRUE(signedIn);
    const QString id = *signedIn;
    EXPECT_TRUE(LocalAuthClient::isValidUserId(id));
    EXPECT_EQ(fileContents(identityPath()), id.toUtf8() + '\n');

    // A full disk later changes nothing: the identity is read, not written.
    ASSERT_TRUE(disk->fill());
    LocalAuthClient startAfter(identityPath());
    EXPECT_EQ(startAfter.currentUserId(), id);
    EXPECT_EQ(taskValue(startAfter.signInAnonymously()), id);
}

TEST_F(FullDiskTest, TheLoginItemIsWrittenWholeOrNotAtAll)
{
    ASSERT_TRUE(disk->fill());
    qputenv("APPIMAGE", "/opt/first/WexloBar.AppImage");
    const auto refused = LoginItem::setRegistered(true);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(refused->contains(QStringLiteral("No space left on device"))) << refused->toStdString();
    // An empty entry would count as registered and start nothing.
    EXPECT_FALSE(LoginItem::isRegistered());

    disk->freeUp();
    ASSERT_FALSE(LoginItem::setRegistered(true));
    const QByteArray written = fileContents(LoginItem::entryPath());
    EXPECT_TRUE(written.contains("Exec=/opt/first/WexloBar.AppImage\n"));

    ASSERT_TRUE(disk->fill());
    qputenv("APPIMAGE", "/opt/second/WexloBar.AppImage");
    EXPECT_TRUE(LoginItem::setRegistered(true));
    EXPECT_EQ(fileContents(LoginItem::entryPath()), written);
    qunsetenv("APPIMAGE");
}
