#pragma once

#include "tests/support/RecordingCrashReporter.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QCoroTask>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <optional>

// Base fixture: every test gets fresh XDG folders, a fresh settings file, a recording crash
// reporter and (on request) a test clock, all installed process-wide and removed afterwards.
class IsolatedTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Installs a TestClock for this test and returns it.
    TestClock &useTestClock(QDateTime start = QDateTime(QDate(2025, 1, 6), QTime(12, 0)));
    // A second UserDefaults on the same file, as a new process would see it.
    std::unique_ptr<UserDefaults> reopenDefaults() const;

    QString configDir() const; // <XDG_CONFIG_HOME>/WexloBar
    QString dataDir() const;   // <XDG_DATA_HOME>/WexloBar

    std::unique_ptr<QTemporaryDir> home;
    std::unique_ptr<UserDefaults> defaults;
    RecordingCrashReporter crashReporter;
    std::unique_ptr<TestClock> testClock;
};

// The whole file, or nothing when it cannot be read.
QByteArray fileContents(const QString &path);
// The file's lines without their line breaks (a file of one record a line); no empty ones.
QList<QByteArray> fileLines(const QString &path);

// Runs the Qt event loop until `done` is true or the timeout runs out.
bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout = std::chrono::seconds(10));
// Processes pending events for `duration`.
void spinEventLoop(std::chrono::milliseconds duration);

// Runs a task to completion on the event loop; what it throws comes out here. (QCoro's waitFor
// alone never leaves its loop when the task throws.)
template <typename T>
T runTask(QCoro::Task<T> &&task)
{
    std::exception_ptr error;
    auto caught = [](QCoro::Task<T> running, std::exception_ptr &thrown) -> QCoro::Task<std::optional<T>> {
        try {
            co_return co_await running;
        } catch (...) {
            thrown = std::current_exception();
        }
        co_return std::nullopt;
    };
    std::optional<T> result = QCoro::waitFor(caught(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
    return std::move(*result);
}
inline void runTask(QCoro::Task<> &&task)
{
    std::exception_ptr error;
    auto caught = [](QCoro::Task<> running, std::exception_ptr &thrown) -> QCoro::Task<> {
        try {
            co_await running;
        } catch (...) {
            thrown = std::current_exception();
        }
    };
    QCoro::waitFor(caught(std::move(task), error));
    if (error)
        std::rethrow_exception(error);
}
