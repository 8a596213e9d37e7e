/*
 * Sends notifications to the freedesktop notification server over D-Bus, one at a time through a
 * queue. Before a send, it reads the server's capabilities to learn whether bodies take markup.
 * Each shown notification's server id is mapped from its request identifier, so a later request
 * with the same identifier replaces it. The id also maps back to that identifier and its user
 * info, so an ActionInvoked signal becomes a NotificationResponse for the delegate. Closing or
 * replacing a notification drops these mappings. Completions always run queued, after add has
 * returned.
 */
#include "WexloBar/platform/DesktopNotificationCenter.h"

#include <QCoreApplication>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QMetaObject>
#include <QPointer>

#include <QCoroDBusPendingCall>

namespace {

// Set by setCurrent and cleared by the destructor when this center is the one destroyed, so
// current() then falls back to the session center.
DesktopNotificationCenter *installedCenter = nullptr;

// A server that does not answer within this long counts as absent.
constexpr int callTimeoutMs = 3000;

// Some servers show the default action's title; most use it only for a click on the body.
const QString defaultActionTitle = QStringLiteral("Open");

// The freedesktop sound-naming name of the usual "something arrived" sound.
const QString defaultSoundName = QStringLiteral("message-new-instant");

QString disconnectedText(const QDBusConnection &connection)
{
    const QString message = connection.lastError().message();
    return message.isEmpty() ? QStringLiteral("The session bus is not available.") : message;
}

} // namespace

DesktopNotificationCenter::DesktopNotificationCenter(QDBusConnection connection, QObject *parent)
    : QObject(parent), m_connection(std::move(connection))
{
    // Without a bus no signals are subscribed, and every later send fails with the bus error.
    if (!m_connection.isConnected())
        return;
    // Naming the service makes the bus deliver only signals sent by the name's current owner.
    m_connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                         SLOT(onActionInvoked(uint, QString)));
    m_connection.connect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                         SLOT(onNotificationClosed(uint, uint)));
}

DesktopNotificationCenter::~DesktopNotificationCenter()
{
    if (installedCenter == this)
        installedCenter = nullptr;
    if (!m_connection.isConnected())
        return;
    m_connection.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("ActionInvoked"), this,
                            SLOT(onActionInvoked(uint, QString)));
    m_connection.disconnect(serviceName, objectPath, interfaceName, QStringLiteral("NotificationClosed"), this,
                            SLOT(onNotificationClosed(uint, uint)));
}

DesktopNotificationCenter &DesktopNotificationCenter::current()
{
    if (installedCenter)
        return *installedCenter;
    // Built on first use with the constructor's defaults and never deleted.
    static DesktopNotificationCenter *sessionCenter = new DesktopNotificationCenter(); // lives for the run
    return *sessionCenter;
}

void DesktopNotificationCenter::setCurrent(DesktopNotificationCenter *center)
{
    installedCenter = center;
}

void DesktopNotificationCenter::setCategories(const QList<NotificationCategory> &categories)
{
    m_categories.clear();
    // A later category with the same identifier replaces an earlier one.
    for (const NotificationCategory &category : categories)
        m_categories.insert(category.identifier, category);
}

QStringList DesktopNotificationCenter::categoryIdentifiers() const
{
    // Sorted so that the order does not depend on the hash.
    QStringList identifiers = m_categories.keys();
    identifiers.sort();
    return identifiers;
}

std::optional<uint> DesktopNotificationCenter::serverId(const QString &identifier) const
{
    const auto found = m_idsByIdentifier.constFind(identifier);
    if (found == m_idsByIdentifier.constEnd())
        return std::nullopt;
    return *found;
}

QStringList DesktopNotificationCenter::actionsFor(const QString &categoryIdentifier) const
{
    // The Notify action list alternates identifiers and titles and starts with the default action.
    // An unknown category gives just that pair; a category with one action gives four strings.
    QStringList actions{NotificationResponse::defaultActionIdentifier, defaultActionTitle};
    const auto category = m_categories.constFind(categoryIdentifier);
    if (category != m_categories.constEnd()) {
        for (const NotificationAction &action : category->actions)
            actions << action.identifier << action.title;
    }
    return actions;
}

void DesktopNotificationCenter::add(NotificationRequest request, AddCompletion completion)
{
    // Only one Notify is in flight at a time: each reply handler starts the next one through
    // sendNext.
    m_queue.push_back({std::move(request), std::move(completion)});
    // While a send is under way, this entry is reached later through sendNext, not here.
    if (!m_sending)
        sendNext();
}

void DesktopNotificationCenter::finish(const AddCompletion &completion, std::optional<QString> error)
{
    if (!completion)
        return;
    // Always later, never inside the caller's add().
    QMetaObject::invokeMethod(this, [completion, error] { completion(error); }, Qt::QueuedConnection);
}

void DesktopNotificationCenter::sendNext()
{
    // An empty queue ends the sending run, so the next add starts a new one.
    if (m_queue.empty()) {
        m_sending = false;
        return;
    }
    m_sending = true;
    // Capabilities are read before the first send and again after any failed Notify. The request
    // stays queued until they are known.
    if (m_connection.isConnected() && !m_bodyMarkup) {
        readCapabilitiesThenSend();
        return;
    }
    Pending pending = std::move(m_queue.front());
    m_queue.pop_front();

    // Each queued request fails with the bus error. The rest are handled one per event-loop turn
    // rather than by recursion.
    if (!m_connection.isConnected()) {
        finish(pending.completion, disconnectedText(m_connection));
        QMetaObject::invokeMethod(this, &DesktopNotificationCenter::sendNext, Qt::QueuedConnection);
        return;
    }

    const NotificationRequest &request = pending.request;
    // 0 asks the server for a new notification; a known id asks it to replace that one.
    const uint replacesId = serverId(request.identifier).value_or(0);
    QVariantMap hints;
    if (request.sound)
        hints.insert(QStringLiteral("sound-name"), defaultSoundName);

    QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName, QStringLiteral("Notify"));
    // Names in a body come from outside; a server that reads markup must show them as typed.
    const QString body = *m_bodyMarkup ? request.body.toHtmlEscaped() : request.body;
    // The empty string is the icon name, and -1 leaves the expiry to the server.
    call << QCoreApplication::applicationName() << replacesId << QString() << request.title << body
         << actionsFor(request.categoryIdentifier) << hints << qint32(-1);

    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, watcher, pending = std::move(pending), replacesId](QDBusPendingCallWatcher *) {
                watcher->deleteLater();
                const QDBusPendingReply<uint> reply = *watcher;
                if (reply.isError()) {
                    // The server may have gone or been replaced: ask the next one again.
                    m_bodyMarkup.reset();
                    finish(pending.completion, reply.error().message());
                } else {
                    const uint id = reply.value();
                    // A server may give a new id instead of reusing the replaced one. The old id's
                    // mappings are then dropped, so no entry still refers to it.
                    if (replacesId != 0 && replacesId != id)
                        forget(replacesId);
                    // Overwrites any earlier id for this identifier.
                    m_idsByIdentifier.insert(pending.request.identifier, id);
                    m_shown.insert(id, Shown{pending.request.identifier, pending.request.userInfo});
                    finish(pending.completion, std::nullopt);
                }
                // The queue continues whether the call succeeded or failed.
                sendNext();
            });
}

void DesktopNotificationCenter::readCapabilitiesThenSend()
{
    const QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                             QStringLiteral("GetCapabilities"));
    auto *watcher = new QDBusPendingCallWatcher(m_connection.asyncCall(call, callTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, watcher](QDBusPendingCallWatcher *) {
        watcher->deleteLater();
        const QDBusPendingReply<QStringList> reply = *watcher;
        // An error, or a list without "body-markup", counts as plain text. Either way the value is
        // set, so sendNext goes on to send instead of asking again.
        m_bodyMarkup = !reply.isError() && reply.value().contains(QStringLiteral("body-markup"));
        sendNext();
    });
}

void DesktopNotificationCenter::forget(uint id)
{
    const auto shown = m_shown.find(id);
    if (shown == m_shown.end())
        return;
    const auto mapped = m_idsByIdentifier.constFind(shown->identifier);
    // The identifier's entry is removed only while it still points at this id, so a newer
    // notification with the same identifier keeps its mapping.
    if (mapped != m_idsByIdentifier.constEnd() && *mapped == id)
        m_idsByIdentifier.remove(shown->identifier);
    m_shown.erase(shown);
}

void DesktopNotificationCenter::onActionInvoked(uint id, const QString &actionKey)
{
    const auto shown = m_shown.constFind(id);
    if (shown == m_shown.constEnd())
        return; // another application's notification
    const NotificationResponse response{shown->identifier, actionKey, shown->userInfo};
    if (m_delegate)
        m_delegate->didReceive(response);
}

void DesktopNotificationCenter::onNotificationClosed(uint id, uint)
{
    // The close reason is not used; any close drops the mappings.
    forget(id);
}

QCoro::Task<NotificationAuthorization> DesktopNotificationCenter::authorizationStatus()
{
    // Nothing can be granted ahead of time, so each call asks the server again through
    // requestAuthorization.
    const NotificationAuthorizationResult result = co_await requestAuthorization();
    co_return result.granted ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
}

QCoro::Task<NotificationAuthorizationResult> DesktopNotificationCenter::requestAuthorization()
{
    NotificationAuthorizationResult result;
    if (!m_connection.isConnected()) {
        result.error = disconnectedText(m_connection);
        co_return result;
    }
    const QDBusMessage call = QDBusMessage::createMethodCall(serviceName, objectPath, interfaceName,
                                                             QStringLiteral("GetServerInformation"));
    const QDBusPendingCall pending = m_connection.asyncCall(call, callTimeoutMs);
    const QDBusMessage reply = co_await pending;
    // Any proper reply counts as granted. An error reply, or no answer within three seconds,
    // counts as denied, with no message set.
    result.granted = reply.type() == QDBusMessage::ReplyMessage;
    co_return result;
}
