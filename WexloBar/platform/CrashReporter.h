#pragma once

#include <QString>
#include <QVariant>

// A non-fatal error as the reporter keeps it.
struct ReportedError
{
    QString domain;      // where it came from, e.g. "StatusRefresh" or "QNetworkReply"
    int code = 0;
    QString description; // never holds a secret or a user's address
};

// Crash and error reporter: log lines, the user id, custom keys, recorded non-fatal errors.
class CrashReporter
{
public:
    virtual ~CrashReporter() = default;

    virtual void log(const QString &line) = 0;
    virtual void setUserId(const QString &userId) = 0;
    virtual void setCustomValue(const QString &key, const QVariant &value) = 0;
    virtual void recordError(const ReportedError &error) = 0;

    static CrashReporter &shared();
    // Installs `reporter` for the whole process (nullptr restores the embedded default).
    static void setShared(CrashReporter *reporter);
};

// The embedded default: one JSON record a line in <data>/WexloBar/crash-reports.jsonl. The
// file is capped: a record that would take it past the cap first moves it to
// "crash-reports.jsonl.1" (replacing the previous one), so the two files hold at most about
// twice the cap, however often an error repeats.
class FileCrashReporter final : public CrashReporter
{
public:
    static constexpr qint64 defaultCapBytes = 1024 * 1024;

    explicit FileCrashReporter(QString filePath, qint64 capBytes = defaultCapBytes);

    void log(const QString &line) override;
    void setUserId(const QString &userId) override;
    void setCustomValue(const QString &key, const QVariant &value) override;
    void recordError(const ReportedError &error) override;

    QString filePath() const { return m_filePath; }
    // Where the records before the last rotation are.
    QString previousFilePath() const { return m_filePath + QStringLiteral(".1"); }

private:
    void append(const QVariantMap &record);
    QString m_filePath;
    qint64 m_capBytes;
};
