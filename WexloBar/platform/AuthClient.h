#pragma once

#include "WexloBar/platform/HostedServiceError.h"

#include <QString>

#include <QCoroTask>

#include <optional>

// The authentication client: the current user's stable id and anonymous sign-in.
class AuthClient
{
public:
    virtual ~AuthClient() = default;

    // The signed-in user's id, or no value while nobody is signed in.
    virtual std::optional<QString> currentUserId() const = 0;
    // Signs in anonymously and gives the user's id; throws HostedServiceError on failure.
    // Signing in while a user is signed in gives that user.
    virtual QCoro::Task<QString> signInAnonymously() = 0;
};

// The embedded client: an id made once at the first sign-in and kept in an owner-only file
// (<data>/WexloBar/identity), so that it stays the same across restarts. The file is written
// whole or not at all; one that holds no valid id (empty or cut off) is replaced by a new
// identity at the next sign-in.
class LocalAuthClient final : public AuthClient
{
public:
    explicit LocalAuthClient(QString filePath);

    QString filePath() const { return m_filePath; }

    std::optional<QString> currentUserId() const override;
    QCoro::Task<QString> signInAnonymously() override;

    // The form a kept id must have: 1 to 128 letters, digits, "-" or "_".
    static bool isValidUserId(const QString &id);

private:
    QString m_filePath;
    mutable std::optional<QString> m_userId;
};
