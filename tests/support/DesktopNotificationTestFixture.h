#pragma once

#include "WexloBar/platform/DesktopNotificationCenter.h"
#include "WexloBar/platform/UrlOpener.h"
#include "tests/support/NotificationTestServer.h"
#include "tests/support/PrivateSessionBus.h"
#include "tests/support/TestEnvironment.h"

#include <QStringList>
#include <QtGlobal>

#include <memory>

// Collects console lines while alive.
class ConsoleLineRecorder
{
public:
    ConsoleLineRecorder() : m_previous(qInstallMessageHandler(&ConsoleLineRecorder::handle)) { active() = this; }
    ~ConsoleLineRecorder()
    {
        qInstallMessageHandler(m_previous);
        active() = nullptr;
    }
    QStringList lines;

private:
    static ConsoleLineRecorder *&active()
    {
        static ConsoleLineRecorder *current = nullptr;
        return current;
    }
    static void handle(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (active())
            active()->lines.append(message);
    }
    QtMessageHandler m_previous;
};

// A private bus with the tests' notification server on it and a notification centre of the
// application connected to it; a fixture mixes it in beside its own base class.
class NotificationBusMixin
{
protected:
    // Brings the bus, the server and the centre up; a fixture's SetUp asserts on the result.
    [[nodiscard]] bool startNotificationBus()
    {
        bus = std::make_unique<PrivateSessionBus>();
        if (!bus->isRunning())
            return false;
        server = std::make_unique<NotificationTestServer>(bus->connect(QStringLiteral("server")));
        if (!server->isRegistered())
            return false;
        center = std::make_unique<DesktopNotificationCenter>(bus->connect(QStringLiteral("app")));
        return true;
    }

    void stopNotificationBus()
    {
        center.reset();
        server.reset();
        bus.reset();
    }

    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<NotificationTestServer> server;
    std::unique_ptr<DesktopNotificationCenter> center;
};

// The notification bus with its centre installed as the current one, and a link opener that
// only records.
class DesktopNotificationTest : public IsolatedTest, protected NotificationBusMixin
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        ASSERT_TRUE(startNotificationBus());
        DesktopNotificationCenter::setCurrent(center.get());
        UrlOpener::setCurrent(&opener);
    }

    void TearDown() override
    {
        QCoreApplication::processEvents();
        UrlOpener::setCurrent(nullptr);
        DesktopNotificationCenter::setCurrent(nullptr);
        stopNotificationBus();
        IsolatedTest::TearDown();
    }

    bool waitForCalls(qsizetype count) { return waitUntil([&] { return server->calls().size() >= count; }); }

    RecordingUrlOpener opener;
};
