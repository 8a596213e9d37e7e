#pragma once

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <optional>

// Establishes the anonymous identity of this installation. Lives on the GUI thread.
class AuthManager : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString userId READ userIdText NOTIFY userIdChanged)
    Q_PROPERTY(bool isSignedIn READ isSignedIn NOTIFY isSignedInChanged)
public:
    // Takes the authentication client's current user, if any; never signs in.
    explicit AuthManager(QObject *parent = nullptr);

    static AuthManager &shared();

    const std::optional<QString> &userId() const { return m_userId; }
    QString userIdText() const { return m_userId.value_or(QString()); }
    bool isSignedIn() const { return m_isSignedIn; }

    // Gives the current user's id, signing in anonymously when there is none. A sign-in
    // failure is thrown unchanged (HostedServiceError) and leaves both properties as they were.
    QCoro::Task<QString> ensureSignedIn();

signals:
    void userIdChanged();
    void isSignedInChanged();

private:
    void setSignedIn(const QString &id);

    std::optional<QString> m_userId;
    bool m_isSignedIn = false;
};
