#include "tests/support/NotificationTestServer.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusMetaType>

namespace {
const QString service = QStringLiteral("org.freedesktop.Notifications");
const QString path = QStringLiteral("/org/freedesktop/Notifications");
const QString interface = QStringLiteral("org.freedesktop.Notifications");

// A container argument may arrive as an undecoded QDBusArgument, which qdbus_cast demarshals, or
// as a variant that already holds a map.
QVariantMap toVariantMap(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QVariantMap>(value.value<QDBusArgument>());
    return value.toMap();
}

QStringList toStringList(const QVariant &value)
{
    if (value.canConvert<QDBusArgument>())
        return qdbus_cast<QStringList>(value.value<QDBusArgument>());
    return value.toStringList();
}
} // namespace

NotificationTestServer::NotificationTestServer(QDBusConnection connection) : m_connection(std::move(connection))
{
    // The && chain claims the name only once the object is on the path, and any failure leaves
    // m_registered false.
    m_registered = m_connection.isConnected()
        && m_connection.registerVirtualObject(path, this, QDBusConnection::SingleNode)
        && m_connection.registerService(service);
}

NotificationTestServer::~NotificationTestServer()
{
    if (m_connection.isConnected()) {
        m_connection.unregisterService(service);
        m_connection.unregisterObject(path);
    }
}

void NotificationTestServer::emitActionInvoked(uint id, const QString &actionKey)
{
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("ActionInvoked"));
    signal << id << actionKey;
    m_connection.send(signal);
}

void NotificationTestServer::emitNotificationClosed(uint id, uint reason)
{
    // The id leaves the shown set before the signal goes out, so a later Notify that tries to
    // replace it gets a fresh id.
    m_shown.remove(id);
    QDBusMessage signal = QDBusMessage::createSignal(path, interface, QStringLiteral("NotificationClosed"));
    signal << id << reason;
    m_connection.send(signal);
}

QString NotificationTestServer::introspect(const QString &) const
{
    return QStringLiteral(
        "<interface name=\"org.freedesktop.Notifications\">"
        "<method name=\"Notify\"><arg type=\"s\" direction=\"in\"/><arg type=\"u\" direction=\"in\"/>"
        "<arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/><arg type=\"s\" direction=\"in\"/>"
        "<arg type=\"as\" direction=\"in\"/><arg type=\"a{sv}\" direction=\"in\"/><arg type=\"i\" direction=\"in\"/>"
        "<arg type=\"u\" direction=\"out\"/></method>"
        "<method name=\"GetServerInformation\"><arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/>"
        "<arg type=\"s\" direction=\"out\"/><arg type=\"s\" direction=\"out\"/></method>"
        "<method name=\"GetCapabilities\"><arg type=\"as\" direction=\"out\"/></method>"
        "<method name=\"CloseNotification\"><arg type=\"u\" direction=\"in\"/></method>"
        "<signal name=\"ActionInvoked\"><arg type=\"u\"/><arg type=\"s\"/></signal>"
        "<signal name=\"NotificationClosed\"><arg type=\"u\"/><arg type=\"u\"/></signal>"
        "</interface>");
}

bool NotificationTestServer::handleMessage(const QDBusMessage &message, const QDBusConnection &connection)
{
    // Calls on any other interface return false, which tells Qt D-Bus that this object did not
    // handle them.
    if (message.interface() != interface)
        return false;
    const QString member = message.member();
    const QList<QVariant> args = message.arguments();
    // A Notify call with other than eight arguments is not matched here and ends in the final
    // false.
    if (member == QLatin1String("Notify") && args.size() == 8) {
        NotifyCall call;
        call.appName = args[0].toString();
        call.replacesId = args[1].toUInt();
        call.appIcon = args[2].toString();
        call.summary = args[3].toString();
        call.body = args[4].toString();
        call.actions = toStringList(args[5]);
        call.hints = toVariantMap(args[6]);
        call.expireTimeout = args[7].toInt();
        // Like real servers: a replacement keeps the id while that notification is shown.
        call.returnedId = call.replacesId != 0 && m_shown.contains(call.replacesId) ? call.replacesId : ++m_nextId;
        m_shown.insert(call.returnedId);
        m_calls.append(call);
        connection.send(message.createReply(QVariant::fromValue(call.returnedId)));
        return true;
    }
    if (member == QLatin1String("GetServerInformation")) {
        connection.send(message.createReply(QList<QVariant>{QStringLiteral("wexlobar-test-server"), QStringLiteral("WexloBar"),
                                                            QStringLiteral("1.0"), QStringLiteral("1.2")}));
        return true;
    }
    if (member == QLatin1String("GetCapabilities")) {
        connection.send(message.createReply(QVariant::fromValue(m_capabilities)));
        return true;
    }
    if (member == QLatin1String("CloseNotification") && args.size() == 1) {
        connection.send(message.createReply());
        // The empty reply goes out before the NotificationClosed signal with reason 3. The id is
        // dropped from the shown set even if it was never shown.
        emitNotificationClosed(args[0].toUInt(), 3);
        return true;
    }
    return false;
}
