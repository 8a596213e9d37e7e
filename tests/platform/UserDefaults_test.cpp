/*
 * Tests for the UserDefaults settings store. One test writes with a separate probe program and
 * reads with another run, so values must survive in the file. Others check that a value read as
 * another type counts as absent, that registered defaults stay out of the file, and that every
 * write reaches an owner-only file. An unreadable file reads as empty and is moved aside on the
 * first write. The last test checks that dates round-trip exactly.
 */
#include "tests/support/TestHostedServices.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>

namespace {

class UserDefaultsTest : public IsolatedTest {};

QString probePath()
{
    // The probe is a separate executable whose directory is fixed at build time by
    // WEXLOBAR_TEST_BINARY_DIR.
    return QStringLiteral(WEXLOBAR_TEST_BINARY_DIR "/defaults_probe");
}

// Waits up to ten seconds and records a failure, with the probe's stderr, on a timeout or nonzero
// exit. Whatever stdout holds is still returned, so the caller's comparison reports what was
// printed.
QString runProbe(const QStringList &args)
{
    QProcess process;
    process.start(probePath(), args);
    EXPECT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

} // namespace

// Writing and reading in two different processes proves the types come from the file, not memory.
// Each line gives key, type and value. The count is 2^53 + 1, which a double cannot hold exactly,
// so it matches only if stored as an integer. The empty list prints a count of 0 and nothing after
// it.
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

// A getter for the wrong type returns an empty optional rather than converting. The one exception
// checked is an integer read as a double.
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
    // Masks out the group and other read and write bits; any that remain make the comparison fail.
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    // reopenDefaults reads the file afresh, so seeing the value shows the set was flushed at once;
    // the same holds for the remove below.
    EXPECT_EQ(reopenDefaults()->boolValue(QStringLiteral("a")), true);

    defaults->remove(QStringLiteral("a"));
    EXPECT_FALSE(reopenDefaults()->contains(QStringLiteral("a")));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsAreNotWritten)
{
    // Registered defaults answer reads, but no file is created and a fresh store does not see
    // them.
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
    // The malformed file must load as an empty store rather than fail, and a later write must
    // produce a file that reads back.
    UserDefaults broken(defaults->filePath());
    EXPECT_FALSE(broken.contains(QStringLiteral("anything")));
    broken.setBool(QStringLiteral("x"), true);
    EXPECT_EQ(reopenDefaults()->boolValue(QStringLiteral("x")), true);
}

TEST_F(UserDefaultsTest, SetObjectAcceptsOnlySupportedTypes)
{
    EXPECT_TRUE(defaults->setObject(QStringLiteral("list"), QVariantList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(defaults->stringListValue(QStringLiteral("list")), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    // One non-string element makes the whole list unsupported, and nothing is stored under the
    // key.
    EXPECT_FALSE(defaults->setObject(QStringLiteral("mixed"), QVariantList{QStringLiteral("a"), 1}));
    EXPECT_FALSE(defaults->contains(QStringLiteral("mixed")));
}

TEST_F(UserDefaultsTest, AnUnreadableFileIsMovedAsideByteForByteBeforeTheFirstWrite)
{
    // The fixed clock sets the timestamp used in the aside name below.
    useTestClock(QDateTime(QDate(2025, 3, 7), QTime(14, 5, 9), Qt::UTC));
    defaults->setString(QStringLiteral("webhookURL"), QStringLiteral("https://hooks.example.com/team"));
    defaults->setStringList(QStringLiteral("myStack"), {QStringLiteral("Acme Cloud")});
    // A real file, so that its truncated form is a realistic damaged case.
    const QByteArray good = fileContents(defaults->filePath());

    struct Case { const char *what; QByteArray contents; };
    const Case cases[] = {
        {"missing its last brace", good.left(good.lastIndexOf('}'))},
        {"not JSON", "{ not json"},
        {"an array", "[1, 2]"},
        {"no values", "{\"version\": 1}"},
    };
    const QString aside = defaults->filePath() + QStringLiteral(".damaged-20250307T140509Z");
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Removed first so each case proves its own write created the copy.
        QFile::remove(aside);
        QFile file(defaults->filePath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        file.close();

        ConsoleCapture console;
        UserDefaults damaged(defaults->filePath());
        EXPECT_FALSE(damaged.contains(QStringLiteral("webhookURL")));
        EXPECT_FALSE(QFile::exists(aside)); // reading alone moves nothing

        damaged.setBool(QStringLiteral("notificationsEnabled"), true);
        ASSERT_TRUE(QFile::exists(aside));
        EXPECT_EQ(fileContents(aside), c.contents);
        // Only owner read and write bits may be set on the copy.
        EXPECT_EQ(QFile::permissions(aside) & ~(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser),
                  QFileDevice::Permissions());
        EXPECT_TRUE(console.contains(QStringLiteral("[defaults] moved the unreadable settings file aside to ") + aside))
            << console.lines().join('\n').toStdString();
        EXPECT_EQ(reopenDefaults()->boolValue(QStringLiteral("notificationsEnabled")), true);

        // One copy: later writes replace only the new file.
        damaged.setBool(QStringLiteral("notificationsEnabled"), false);
        EXPECT_EQ(QDir(configDir()).entryList({QStringLiteral("defaults.json.damaged-*")}, QDir::Files).size(), 1);
    }
}

// Covers year 1, the end of 9999, years past 9999, a negative year, and offsets that move the UTC
// instant across a year boundary. Comparing milliseconds since the epoch ignores which zone the
// read-back date carries.
TEST_F(UserDefaultsTest, EveryValidDateComesBackExactly)
{
    struct Case { const char *what; QDateTime date; };
    const Case cases[] = {
        {"an ordinary date", QDateTime(QDate(2025, 3, 30), QTime(1, 30, 15, 250), Qt::UTC)},
        {"the first instant of year 1", QDateTime(QDate(1, 1, 1), QTime(0, 0), Qt::UTC)},
        {"the last millisecond of 9999", QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59, 999), Qt::UTC)},
        {"year 10000", QDateTime(QDate(10000, 1, 1), QTime(0, 0), Qt::UTC)},
        {"a far future", QDateTime(QDate(275000, 6, 1), QTime(12, 0, 0, 1), Qt::UTC)},
        {"before year 1", QDateTime(QDate(-44, 3, 15), QTime(10, 0), Qt::UTC)},
        {"year 1 locally, year 0 in UTC", QDateTime(QDate(1, 1, 1), QTime(0, 30), Qt::OffsetFromUTC, 3600)},
        {"9999 locally, 10000 in UTC", QDateTime(QDate(9999, 12, 31), QTime(23, 30), Qt::OffsetFromUTC, -3600)},
    };
    for (const Case &c : cases) {
        // Guards the case itself, so a failure below points at the store.
        ASSERT_TRUE(c.date.isValid()) << c.what;
        defaults->setDate(QStringLiteral("when"), c.date);
        const std::optional<QDateTime> back = reopenDefaults()->dateValue(QStringLiteral("when"));
        ASSERT_TRUE(back) << c.what;
        EXPECT_EQ(back->toMSecsSinceEpoch(), c.date.toMSecsSinceEpoch()) << c.what;
    }

    // A date that could not be read back is refused, not stored as something else.
    defaults->setDate(QStringLiteral("when"), QDateTime());
    // The refused invalid date leaves the last case's date in place.
    EXPECT_EQ(defaults->dateValue(QStringLiteral("when")), cases[std::size(cases) - 1].date);
    EXPECT_FALSE(defaults->setObject(QStringLiteral("other"), QDateTime()));
    EXPECT_FALSE(defaults->contains(QStringLiteral("other")));
}
