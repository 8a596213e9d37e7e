#pragma once

#include <QDBusConnection>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <QCoroTask>

#include <deque>
#include <functional>
#include <optional>

// Desktop notifications over the freedesktop notification interface on the session bus.
//
// A request carries the application's own identifier; the centre remembers which server id
// shows it, so that a later request with the same identifier replaces that notification
// instead of adding one. A notification's category decides its action buttons; a click on the
// notification itself is the action "default". Signals of the interface reach every client on
// the bus: only ids that this centre posted, sent by the server that owns the name, are acted on.

struct NotificationAction
{
    QString identifier;
    QString title;
};

struct NotificationCategory
{
    QString identifier;
    QList<NotificationAction> actions;
};

struct NotificationRequest
{
    QString identifier;
    QString title;
    QString body;
    QString categoryIdentifier; // empty: no action buttons
    QVariantMap userInfo;       // handed back with the response
    bool sound = true;          // the desktop's default notification sound
};

struct NotificationResponse
{
    static inline const QString defaultActionIdentifier = QStringLiteral("default");

    QString requestIdentifier;
    QString actionIdentifier;
    QVariantMap userInfo;
};

// Answers the user's responses to the application's notifications.
class NotificationDelegate
{
public:
    virtual ~NotificationDelegate() = default;
    virtual void didReceive(const NotificationResponse &response) = 0;
};

enum class NotificationAuthorization { authorized, denied };

struct NotificationAuthorizationResult
{
    bool granted = false;
    std::optional<QString> error; // set when the bus itself failed, not when no server runs
};

class DesktopNotificationCenter : public QObject
{
    Q_OBJECT
public:
    static inline const QString serviceName = QStringLiteral("org.freedesktop.Notifications");
    static inline const QString objectPath = QStringLiteral("/org/freedesktop/Notifications");
    static inline const QString interfaceName = QStringLiteral("org.freedesktop.Notifications");

    // Completion of an add: no value on success, else the error's description.
    using AddCompletion = std::function<void(std::optional<QString> error)>;

    explicit DesktopNotificationCenter(QDBusConnection connection = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~DesktopNotificationCenter() override;

    // The process-wide centre (on the session bus unless one was installed).
    static DesktopNotificationCenter &current();
    static void setCurrent(DesktopNotificationCenter *center);

    void setDelegate(NotificationDelegate *delegate) { m_delegate = delegate; }
    NotificationDelegate *delegate() const { return m_delegate; }
    // Replaces every category set before.
    void setCategories(const QList<NotificationCategory> &categories);
    // The identifiers of the categories set, sorted.
    QStringList categoryIdentifiers() const;

    // Shows `request` at once, replacing the notification of an earlier request with the same
    // identifier while that one is still shown. Never blocks; `completion` runs later on this
    // object's thread. Adds are sent one after the other, so the replacement always sees the id
    // of the add before it.
    void add(NotificationRequest request, AddCompletion completion = {});

    // "authorized" exactly while a notification server answers on the bus.
    QCoro::Task<NotificationAuthorization> authorizationStatus();
    QCoro::Task<NotificationAuthorizationResult> requestAuthorization();

    // Server id currently showing the request `identifier`, if any.
    std::optional<uint> serverId(const QString &identifier) const;

private Q_SLOTS:
    void onActionInvoked(uint id, const QString &actionKey);
    void onNotificationClosed(uint id, uint reason);

private:
    struct Pending
    {
        NotificationRequest request;
        AddCompletion completion;
    };
    struct Shown
    {
        QString identifier;
        QVariantMap userInfo;
    };

    void sendNext();
    void readCapabilitiesThenSend();
    void finish(const AddCompletion &completion, std::optional<QString> error);
    QStringList actionsFor(const QString &categoryIdentifier) const;
    void forget(uint id);

    QDBusConnection m_connection;
    NotificationDelegate *m_delegate = nullptr;
    QHash<QString, NotificationCategory> m_categories;
    std::deque<Pending> m_queue;
    bool m_sending = false;
    // Whether the server reads the body as markup ("body-markup"); asked before the first add.
    std::optional<bool> m_bodyMarkup;
    QHash<QString, uint> m_idsByIdentifier;
    QHash<uint, Shown> m_shown;
};
