/*
 * Holds this installation's user id and signed-in flag as Qt properties. The constructor seeds
 * them from the auth client, and ensureSignedIn updates them, either reusing the current user or
 * signing in anonymously.
 */
#include "WexloBar/engine/AuthManager.h"

#include "WexloBar/platform/HostedServices.h"

#include <QPointer>

AuthManager::AuthManager(QObject *parent) : QObject(parent)
{
    if (auto id = HostedServices::auth().currentUserId()) {
        m_userId = *id;
        m_isSignedIn = true;
    }
}

AuthManager &AuthManager::shared()
{
    // Allocated once and never deleted, so the returned reference stays valid for the whole run.
    static AuthManager *instance = new AuthManager(); // kept for the whole run
    return *instance;
}

void AuthManager::setSignedIn(const QString &id)
{
    m_userId = id;
    emit userIdChanged();
    m_isSignedIn = true;
    emit isSignedInChanged();
}

QCoro::Task<QString> AuthManager::ensureSignedIn()
{
    AuthClient &client = HostedServices::auth();
    // Plain locals: GCC 12 loses variables declared in an if-condition of a coroutine.
    const std::optional<QString> current = client.currentUserId();
    if (current) {
        setSignedIn(*current);
        co_return *current;
    }
    // If this object is destroyed while sign-in is awaited, the properties are not touched, but
    // the id is still returned.
    QPointer<AuthManager> self(this);
    auto signIn = client.signInAnonymously();
    const QString id = co_await signIn;
    if (self)
        self->setSignedIn(id);
    co_return id;
}
