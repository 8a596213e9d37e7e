#pragma once

#include <QDBusConnection>
#include <QDBusVirtualObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

// A freedesktop notification server for tests: owns "org.freedesktop.Notifications" on the
// given connection, records every Notify call and emits the interface's signals on request.
class NotificationTestServer final : public QDBusVirtualObject
{
public:
    struct NotifyCall
    {
        QString appName;
        uint replacesId = 0;
        QString appIcon;
        QString summary;
        QString body;
        QStringList actions; // key, label, key, label, ...
        QVariantMap hints;
        int expireTimeout = 0;
        uint returnedId = 0;
    };

    explicit NotificationTestServer(QDBusConnection connection);
    ~NotificationTestServer() override;

    bool isRegistered() const { return m_registered; }
    const QList<NotifyCall> &calls() const { return m_calls; }
    // Ids currently shown (posted and neither closed nor replaced by a new id).
    const QSet<uint> &shownIds() const { return m_shown; }

    // What GetCapabilities answers from now on.
    void setCapabilities(QStringList capabilities) { m_capabilities = std::move(capabilities); }

    void emitActionInvoked(uint id, const QString &actionKey);
    void emitNotificationClosed(uint id, uint reason = 2);

    QString introspect(const QString &path) const override;
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override;

private:
    QDBusConnection m_connection;
    bool m_registered = false;
    QList<NotifyCall> m_calls;
    QSet<uint> m_shown;
    uint m_nextId = 0;
    QStringList m_capabilities{QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("sound")};
};
