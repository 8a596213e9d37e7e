/*
 * Runs a private dbus-daemon in a temporary folder and hands out named connections to it. The
 * constructor writes a config that listens on a socket in that folder, starts the daemon and reads
 * the bus address from its standard output. If any step fails, the address stays empty and
 * isRunning() reports false. Each connect() records its connection name, so the destructor can
 * disconnect them all before terminating the daemon.
 */
#include "tests/support/PrivateSessionBus.h"

#include <QFile>

namespace {
const char *busConfig = R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=%1</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
)";
// Shared by every instance in the process, so connection names stay distinct even across several
// buses.
int nextConnection = 0;
} // namespace

PrivateSessionBus::PrivateSessionBus()
{
    const QString configPath = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile config(configPath);
    if (!config.open(QIODevice::WriteOnly))
        return;
    config.write(QString::fromLatin1(busConfig).arg(m_dir.path()).toUtf8());
    config.close();

    m_daemon.setProcessChannelMode(QProcess::SeparateChannels);
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + configPath, QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000))
        return;
    // Waits in 5 s steps until a whole address line is there, and gives up once a step brings
    // nothing.
    while (!m_daemon.canReadLine() && m_daemon.waitForReadyRead(5000)) {
    }
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
}

PrivateSessionBus::~PrivateSessionBus()
{
    for (const QString &name : std::as_const(m_connectionNames))
        QDBusConnection::disconnectFromBus(name);
    if (m_daemon.state() != QProcess::NotRunning) {
        m_daemon.terminate();
        // Terminate first, kill only if the daemon has not ended after 2 s.
        if (!m_daemon.waitForFinished(2000)) {
            m_daemon.kill();
            m_daemon.waitForFinished(2000);
        }
    }
}

QDBusConnection PrivateSessionBus::connect(const QString &purpose)
{
    const QString name = QStringLiteral("wexlobar-test-%1-%2").arg(purpose).arg(++nextConnection);
    m_connectionNames.append(name);
    return QDBusConnection::connectToBus(m_address, name);
}
