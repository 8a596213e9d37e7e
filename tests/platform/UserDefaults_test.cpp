#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

class UserDefaultsTest : public IsolatedTest {};

QString probePath()
{
    return QStringLiteral(WEXLOBAR_TEST_BINARY_DIR "/defaults_probe");
}

QString runProbe(const QStringList &args)
{
    QProcess process;
    process.start(probePath(), args);
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

TEST_F(UserDefaultsTest, TypesSurviveAnotherProcess)
{
    const QString file = configDir() + QStringLiteral("/probe.json");
    runProbe({QStringLiteral("write"), file});
    const QString lines = runProbe({QStringLiteral("read"), file});
    EXPECT_EQ(lines.toStdString(),
              "flag bool false\n"
              "one list 1 GitHub\n"
              "none list 0 \n"
              "count integer 9007199254740993\n"
              "ratio double 0.5\n"
              "text text true\n"
              "when date 2025-03-30T01:30:15.250Z\n"
              "blob data [\"a\"]\n"
              "missing absent\n");
}

TEST_F(UserDefaultsTest, AnotherTypeCountsAsAbsent)
{
    defaults->setString(QStringLiteral("k"), QStringLiteral("true"));
    EXPECT_FALSE(defaults->boolValue(QStringLiteral("k")).has_value());
    EXPECT_FALSE(defaults->stringListValue(QStringLiteral("k")).has_value());
    EXPECT_EQ(defaults->stringValue(QStringLiteral("k")), QStringLiteral("true"));

    defaults->setInteger(QStringLiteral("n"), 3);
    EXPECT_EQ(defaults->doubleValue(QStringLiteral("n")), 3.0); // integers read as doubles
    EXPECT_FALSE(defaults->stringValue(QStringLiteral("n")).has_value());
}

TEST_F(UserDefaultsTest, FileIsOwnerOnlyAndWrittenOnEveryWrite)
{
    defaults->setBool(QStringLiteral("a"), true);
    const QFileInfo info(defaults->filePath());
    ASSERT_TRUE(info.exists());
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_EQ(reopenDefaults()->boolValue(QStringLiteral("a")), true);

    defaults->remove(QStringLiteral("a"));
    EXPECT_FALSE(reopenDefaults()->contains(QStringLiteral("a")));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreNotWritten)
{
    defaults->registerDefaults({{QStringLiteral("NSApplicationCrashOnExceptions"), true}});
    EXPECT_EQ(defaults->boolValue(QStringLiteral("NSApplicationCrashOnExceptions")), true);
    EXPECT_FALSE(QFile::exists(defaults->filePath()));
    EXPECT_FALSE(reopenDefaults()->contains(QStringLiteral("NSApplicationCrashOnExceptions")));
}

TEST_F(UserDefaultsTest, UnreadableFileGivesEmptyStoreAndIsReplacedOnWrite)
{
    QFile file(defaults->filePath());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{ not json");
    file.close();
    UserDefaults broken(defaults->filePath());
    EXPECT_FALSE(broken.contains(QStringLiteral("anything")));
    broken.setBool(QStringLiteral("x"), true);
    EXPECT_EQ(reopenDefaults()->boolValue(QStringLiteral("x")), true);
}

TEST_F(UserDefaultsTest, SetObjectAcceptsOnlySupportedTypes)
{
    EXPECT_TRUE(defaults->setObject(QStringLiteral("list"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(defaults->stringListValue(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_FALSE(defaults->setObject(QStringLiteral("mixed"), QVariantList{QStringLiteral("a"), 1}));
    EXPECT_FALSE(defaults->contains(QStringLiteral("mixed")));
}
