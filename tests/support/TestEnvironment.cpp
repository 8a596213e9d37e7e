/*
 * A test fixture and helpers. IsolatedTest points the XDG variables into a fresh temporary folder,
 * then installs a settings file and a crash reporter as process-wide instances that TearDown
 * removes. The wait helpers poll Qt's event loop, and the file helpers read whole files.
 */
#include "tests/support/TestEnvironment.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QThread>

void IsolatedTest::SetUp()
{
    home = std::make_unique<QTemporaryDir>();
    ASSERT_TRUE(home->isValid());
    // These are set before anything below looks up XDG folders, so that code finds this test's
    // home.
    qputenv("XDG_CONFIG_HOME", (home->path() + QStringLiteral("/config")).toUtf8());
    qputenv("XDG_DATA_HOME", (home->path() + QStringLiteral("/data")).toUtf8());
    qputenv("XDG_CACHE_HOME", (home->path() + QStringLiteral("/cache")).toUtf8());
    QDir().mkpath(configDir());
    QDir().mkpath(dataDir());
    defaults = std::make_unique<UserDefaults>(configDir() + QStringLiteral("/defaults.json"));
    UserDefaults::setStandard(defaults.get());
    CrashReporter::setShared(&crashReporter);
}

void IsolatedTest::TearDown()
{
    // Let queued work of the test finish before its objects go.
    QCoreApplication::processEvents();
    // This is cleared even when useTestClock was never called.
    Clock::setCurrent(nullptr);
    CrashReporter::setShared(nullptr);
    UserDefaults::setStandard(nullptr);
}

TestClock &IsolatedTest::useTestClock(QDateTime start)
{
    testClock = std::make_unique<TestClock>(std::move(start));
    Clock::setCurrent(testClock.get());
    return *testClock;
}

std::unique_ptr<UserDefaults> IsolatedTest::reopenDefaults() const
{
    return std::make_unique<UserDefaults>(defaults->filePath());
}

QString IsolatedTest::configDir() const
{
    return home->path() + QStringLiteral("/config/WexloBar");
}

QString IsolatedTest::dataDir() const
{
    return home->path() + QStringLiteral("/data/WexloBar");
}

bool waitUntil(const std::function<bool()> &done, std::chrono::milliseconds timeout)
{
    QElapsedTimer timer;
    timer.start();
    // done is checked before the timeout, so a condition that is already true returns true even
    // with a zero timeout. Each round processes events for up to 10 ms, then sleeps 1 ms.
    while (!done()) {
        if (timer.elapsed() > timeout.count())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return true;
}

void spinEventLoop(std::chrono::milliseconds duration)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < duration.count()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
}

QByteArray fileContents(const QString &path)
{
    QFile file(path);
    // A missing or unreadable file gives the same empty array as an empty file.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QList<QByteArray> fileLines(const QString &path)
{
    QList<QByteArray> lines = fileContents(path).split('\n');
    // Drops blank lines and the empty piece after a trailing newline: "a\n\nb\n" gives ["a", "b"].
    lines.removeAll(QByteArray());
    return lines;
}
