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

// The embedded default: one JSON record a line in <data>/WexloBar/crash-reports.jsonl.
class FileCrashReporter final : public CrashReporter
{
public:
    explicit FileCrashReporter(QString filePath);

    void log(const QString &line) override;
    void setUserId(const QString &userId) override;
    void setCustomValue(const QString &key, const QVariant &value) override;
    void recordError(const ReportedError &error) override;

    QString filePath() const { return m_filePath; }

private:
    void append(const QVariantMap &record);
    QString m_filePath;
};
