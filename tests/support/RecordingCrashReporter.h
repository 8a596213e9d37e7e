/*
 * Records crash-reporter calls in public members, in call order, so a test can read back log
 * lines, the last user id, custom values by key (a repeated key keeps the newest) and reported
 * errors.
 */
#pragma once

#include "WexloBar/platform/CrashReporter.h"

#include <QStringList>
#include <QVariantMap>
#include <vector>

// Keeps everything in memory so tests can read it back.
class RecordingCrashReporter final : public CrashReporter
{
public:
    void log(const QString &line) override { lines.append(line); }
    void setUserId(const QString &id) override { userId = id; }
    void setCustomValue(const QString &key, const QVariant &value) override { customValues.insert(key, value); }
    void recordError(const ReportedError &error) override { errors.push_back(error); }

    QStringList lines;
    QString userId;
    QVariantMap customValues;
    std::vector<ReportedError> errors;
};
