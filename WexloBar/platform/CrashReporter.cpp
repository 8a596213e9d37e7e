/*
 * Keeps one reporter for the process: the installed one, or a FileCrashReporter in the data
 * folder. Each call becomes one compact JSON line with a UTC time stamp. Before a line is added, a
 * file that would pass its cap is renamed to the .1 file, or emptied if the rename fails, so at
 * most one earlier file remains. Failures to open the file are dropped silently.
 */
#include "WexloBar/platform/CrashReporter.h"

#include "WexloBar/platform/AppPaths.h"
#include "WexloBar/platform/Clock.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

#include <memory>

namespace {
CrashReporter *g_reporter = nullptr;
}

CrashReporter &CrashReporter::shared()
{
    if (g_reporter)
        return *g_reporter;
    // Built on first use and kept for the whole run. An installed reporter takes precedence only
    // while it is set.
    static std::unique_ptr<FileCrashReporter> embedded;
    if (!embedded)
        embedded = std::make_unique<FileCrashReporter>(AppPaths::dataDir() + QStringLiteral("/crash-reports.jsonl"));
    return *embedded;
}

void CrashReporter::setShared(CrashReporter *reporter)
{
    g_reporter = reporter;
}

FileCrashReporter::FileCrashReporter(QString filePath, qint64 capBytes) : m_filePath(std::move(filePath)), m_capBytes(capBytes) {}

void FileCrashReporter::log(const QString &line)
{
    append({{QStringLiteral("kind"), QStringLiteral("log")}, {QStringLiteral("line"), line}});
}

void FileCrashReporter::setUserId(const QString &userId)
{
    append({{QStringLiteral("kind"), QStringLiteral("userId")}, {QStringLiteral("userId"), userId}});
}

void FileCrashReporter::setCustomValue(const QString &key, const QVariant &value)
{
    append({{QStringLiteral("kind"), QStringLiteral("key")}, {QStringLiteral("key"), key}, {QStringLiteral("value"), value}});
}

void FileCrashReporter::recordError(const ReportedError &error)
{
    append({{QStringLiteral("kind"), QStringLiteral("error")},
            {QStringLiteral("domain"), error.domain},
            {QStringLiteral("code"), error.code},
            {QStringLiteral("description"), error.description}});
}

void FileCrashReporter::append(const QVariantMap &record)
{
    QVariantMap withTime = record;
    // The time comes from Clock::current(), so a TestClock also sets the stamps in tests.
    withTime.insert(QStringLiteral("time"), Clock::current().now().toUTC().toString(Qt::ISODateWithMs));
    const QByteArray line = QJsonDocument(QJsonObject::fromVariantMap(withTime)).toJson(QJsonDocument::Compact) + '\n';
    QFile file(m_filePath);
    const qint64 size = file.size(); // 0 when there is none
    // With the 1 MiB default cap, a 1 048 500-byte file plus a 100-byte line rotates. An empty or
    // absent file never rotates, so a single line larger than the cap is still written.
    if (size > 0 && size + line.size() > m_capBytes) {
        // An error repeated on every refresh must not fill the disk: keep one earlier file.
        QFile::remove(previousFilePath());
        if (!QFile::rename(m_filePath, previousFilePath()))
            QFile::resize(m_filePath, 0); // the cap holds even then
    }
    // Checked after the rotation, so a file that was just renamed away counts as new and gets
    // owner-only rights.
    const bool existed = file.exists();
    if (!file.open(QIODevice::Append | QIODevice::WriteOnly))
        return; // the reporter must never take the application down
    if (!existed)
        file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(line);
}
