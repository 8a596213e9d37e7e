// The one-line files a user writes by hand beside the settings: the shared store's URI and the
// client key. One that is there and still not used says so on the console, once a reading.
#include "tests/support/TestEnvironment.h"
#include "tests/support/TestHostedServices.h"
#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/HostedServices.h"

#include <QDir>
#include <QFile>

#include <functional>
#include <optional>

#include <unistd.h>

namespace {

class OwnerOnlyFileTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // Both variables are cleared so each value can come only from its file under configDir();
        // a set variable wins over the file, as the store tests show.
        qunsetenv("WEXLOBAR_DOCUMENT_STORE");
        qunsetenv("WEXLOBAR_API_KEY");
    }
};

TEST_F(OwnerOnlyFileTest, AFileThatIsThereButNotUsedSaysWhyAndWhatFollows)
{
    // One of the two hand-written files: the name under configDir(), how to read it, and how its
    // console line must begin and end.
    struct File
    {
        const char *name;
        // Called once in each case below, so each case's file is read as that case wrote it.
        std::function<std::optional<QString>()> read;
        QString tag;
        // What the line ends with.
        QString tail;
    };
    const File files[] = {
        {"document-store", [] { return HostedServices::documentStoreUri(); }, QStringLiteral("[DocumentStore]"),
         QStringLiteral("; the embedded store is used")},
        {"api-key", [] { return BuildSettings::apiKey(); }, QStringLiteral("[settings]"), QString()},
    };

    const auto ownerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
    // A file's contents and mode, the value expected from reading it, and the reason the one
    // console line must give.
    struct Case
    {
        const char *what;
        std::optional<QByteArray> contents; // none: a folder in its place
        QFileDevice::Permissions permissions;
        std::optional<QString> value;
        QString why; // the line's reason; empty: no line
        // Set where the file's mode alone denies reading; root reads it anyway, so that case is
        // skipped when the effective uid is 0.
        bool readableByRootAnyway = false;
    };
    // Only the first line counts and it is trimmed: "  value-1 " gives value-1. A value on a
    // second line under a blank first one is not used, and any group or other bit makes the file
    // refused.
    const Case cases[] = {
        {"owner only, with a value", QByteArray("  value-1 \nsecond line\n"), ownerOnly, QStringLiteral("value-1"), {}},
        {"empty", QByteArray(), ownerOnly, std::nullopt, QStringLiteral("its first line is empty")},
        {"only blank", QByteArray(" \t\n\n  \n"), ownerOnly, std::nullopt, QStringLiteral("its first line is empty")},
        {"a blank first line, the value below it", QByteArray("\nvalue-1\n"), ownerOnly, std::nullopt, QStringLiteral("its first line is empty")},
        {"the group may read it", QByteArray("value-1\n"), ownerOnly | QFileDevice::ReadGroup, std::nullopt,
         QStringLiteral("it must be readable by its owner only (chmod 600)")},
        {"others may write it", QByteArray("value-1\n"), ownerOnly | QFileDevice::WriteOther, std::nullopt,
         QStringLiteral("it must be readable by its owner only (chmod 600)")},
        {"a folder in its place", std::nullopt, ownerOnly | QFileDevice::ExeOwner, std::nullopt, QStringLiteral("it cannot be read (")},
        {"no read permission", QByteArray("value-1\n"), QFileDevice::WriteOwner, std::nullopt, QStringLiteral("it cannot be read ("), true},
    };
    for (const File &f : files) {
        const QString path = configDir() + QLatin1Char('/') + QLatin1String(f.name);
        {
            ConsoleCapture console;
            // A missing file gives no value and not even a console line naming its path.
            EXPECT_EQ(f.read(), std::nullopt) << f.name << ": missing";
            EXPECT_TRUE(console.lines().filter(path).isEmpty()) << f.name << ": a missing file is not worth a line";
        }
        for (const Case &c : cases) {
            // A case marked readableByRootAnyway is skipped when the effective uid is 0.
            if (c.readableByRootAnyway && geteuid() == 0)
                continue; // root reads it whatever its mode says
            SCOPED_TRACE(std::string(f.name) + ": " + c.what);
            if (c.contents) {
                QFile file(path);
                ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
                file.write(*c.contents);
                file.close();
            } else {
                // The folder gets the owner's execute bit too; its expected reason is the failed
                // read, not its mode.
                ASSERT_TRUE(QDir().mkpath(path));
            }
            ASSERT_TRUE(QFile::setPermissions(path, c.permissions));

            ConsoleCapture console;
            EXPECT_EQ(f.read(), c.value);
            // Only lines naming this file's path count, so lines from other code in the capture do
            // not.
            const QStringList lines = console.lines().filter(path);
            if (c.why.isEmpty()) {
                EXPECT_TRUE(lines.isEmpty()) << lines.join(QLatin1Char('\n')).toStdString();
            } else {
                ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
                // The reason is matched as a prefix because a read failure goes on, after its "(",
                // with the system's own words.
                EXPECT_TRUE(lines[0].startsWith(QStringLiteral("%1 ignoring %2 : %3").arg(f.tag, path, c.why))) << lines[0].toStdString();
                // The api-key line ends with its reason and has no semicolon; the document-store
                // line ends by saying the embedded store is used.
                if (f.tail.isEmpty())
                    EXPECT_FALSE(lines[0].contains(QLatin1Char(';'))) << lines[0].toStdString();
                else
                    EXPECT_TRUE(lines[0].endsWith(f.tail)) << lines[0].toStdString();
            }

            // Gives the owner read, write and execute again so that a folder can be listed and
            // removed recursively, and the next case starts with nothing at the path.
            QFile::setPermissions(path, ownerOnly | QFileDevice::ExeOwner);
            if (c.contents)
                QFile::remove(path);
            else
                QDir(path).removeRecursively();
        }
    }
}

} // namespace
