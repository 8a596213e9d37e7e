/*
 * Checks that a file-backed crash reporter, given the same error 8000 times, keeps its records
 * file bounded by rotating into one earlier file. Every write is followed by a size check.
 * Afterwards the earlier file is parsed line by line, and both files are checked for group and
 * other read permission.
 */
#include "tests/support/TestEnvironment.h"

#include "WexloBar/platform/CrashReporter.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

class FileCrashReporterTest : public IsolatedTest
{
protected:
    QString recordsPath() const { return dataDir() + QStringLiteral("/crash-reports.jsonl"); }

};

} // namespace

TEST_F(FileCrashReporterTest, AnErrorOnEveryRefreshNeverTakesTheFilePastItsCap)
{
    useTestClock();
    FileCrashReporter reporter(recordsPath());
    // All records are identical, so every line in either file should have the same length and
    // description.
    const ReportedError error{QStringLiteral("ProxyResponseDecoder"), 0, QString(300, QLatin1Char('e'))};
    qint64 recordSize = 0;
    bool rotated = false;
    // About three times the cap in records.
    for (int i = 0; i < 8000; ++i) {
        reporter.recordError(error);
        const qint64 size = QFileInfo(recordsPath()).size();
        if (i == 0)
            recordSize = size;
        ASSERT_LE(size, FileCrashReporter::defaultCapBytes + recordSize) << "after record " << i;
        // Rotation is only sampled between writes, so it counts if the earlier file existed after
        // any record.
        rotated = rotated || QFile::exists(reporter.previousFilePath());
    }
    EXPECT_TRUE(rotated);
    // One earlier file, itself within the cap, of whole records.
    const QList<QByteArray> previous = fileLines(reporter.previousFilePath());
    EXPECT_LE(QFileInfo(reporter.previousFilePath()).size(), FileCrashReporter::defaultCapBytes);
    ASSERT_FALSE(previous.isEmpty());
    // Each line must parse as JSON and keep the full description, which shows rotation never split
    // a record across files.
    for (const QByteArray &line : previous)
        EXPECT_EQ(QJsonDocument::fromJson(line).object().value(QStringLiteral("description")).toString(), error.description);
    // Masking with the group and other read bits must leave an empty set on both files.
    EXPECT_EQ(QFileInfo(reporter.previousFilePath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
    EXPECT_EQ(QFileInfo(recordsPath()).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup),
              QFileDevice::Permissions());
}
