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

// A private bus with a notification server on it, a notification centre of the application on
// it installed as the current one, and a link opener that only records.
class DesktopNotificationTest : public IsolatedTest
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        bus = std::make_unique<PrivateSessionBus>();
        ASSERT_TRUE(bus->isRunning());
        server = std::make_unique<NotificationTestServer>(bus->connect(QStringLiteral("server")));
        ASSERT_TRUE(server->isRegistered());
        center = std::make_unique<DesktopNotificationCenter>(bus->connect(QStringLiteral("app")));
        DesktopNotificationCenter::setCurrent(center.get());
        UrlOpener::setCurrent(&opener);
    }

    void TearDown() override
    {
        QCoreApplication::processEvents();
        UrlOpener::setCurrent(nullptr);
        DesktopNotificationCenter::setCurrent(nullptr);
        center.reset();
        server.reset();
        bus.reset();
        IsolatedTest::TearDown();
    }

    bool waitForCalls(qsizetype count) { return waitUntil([&] { return server->calls().size() >= count; }); }

    std::unique_ptr<PrivateSessionBus> bus;
    std::unique_ptr<NotificationTestServer> server;
    std::unique_ptr<DesktopNotificationCenter> center;
    RecordingUrlOpener opener;
};
