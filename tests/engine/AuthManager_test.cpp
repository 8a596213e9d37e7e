/*
 * Checks how AuthManager gets a user id through HostedServices auth: a user already signed in is
 * adopted when the manager is built, ensureSignedIn() signs in at most once and returns the same
 * id afterwards, a failed sign-in reaches the caller unchanged, and LocalAuthClient keeps its
 * identity in a file so a new client and manager get the same id.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/engine/AuthManager.h"
#include "WexloBar/platform/HostedServices.h"

#include <QSignalSpy>

namespace {
class AuthManagerTest : public HostedServicesTest
{
};
} // namespace

TEST_F(AuthManagerTest, ExistingUserIsTakenAtConstructionAndReturnedWithoutSignIn)
{
    // Signing in on the fake before the manager exists tests adoption at construction.
    signIn(QStringLiteral("kept-user"));
    AuthManager manager;
    EXPECT_TRUE(manager.isSignedIn());
    EXPECT_EQ(manager.userId(), QStringLiteral("kept-user"));

    EXPECT_EQ(runTask(manager.ensureSignedIn()), QStringLiteral("kept-user"));
    EXPECT_EQ(auth.signInCalls, 0);
}

TEST_F(AuthManagerTest, SignsInOnceAndGivesTheSameIdAfterwards)
{
    AuthManager manager;
    EXPECT_FALSE(manager.isSignedIn());
    EXPECT_FALSE(manager.userId());
    QSignalSpy signedIn(&manager, &AuthManager::isSignedInChanged);

    // The fake's first sign-in yields anon-user-1; isSignedInChanged must fire exactly once for
    // it.
    EXPECT_EQ(runTask(manager.ensureSignedIn()), QStringLiteral("anon-user-1"));
    EXPECT_TRUE(manager.isSignedIn());
    EXPECT_EQ(manager.userId(), QStringLiteral("anon-user-1"));
    EXPECT_EQ(signedIn.count(), 1);

    EXPECT_EQ(runTask(manager.ensureSignedIn()), QStringLiteral("anon-user-1"));
    EXPECT_EQ(auth.signInCalls, 1);
}

TEST_F(AuthManagerTest, FailedSignInIsPassedOnAndLeavesTheManagerSignedOut)
{
    auth.failSignIn = true;
    AuthManager manager;
    QSignalSpy signedIn(&manager, &AuthManager::isSignedInChanged);

    const auto error = taskError(manager.ensureSignedIn());
    ASSERT_TRUE(error);
    EXPECT_EQ(error->message(), QStringLiteral("network unreachable"));
    EXPECT_FALSE(manager.isSignedIn());
    EXPECT_FALSE(manager.userId());
    EXPECT_EQ(signedIn.count(), 0);
}

TEST_F(AuthManagerTest, EmbeddedIdentityIsKeptAcrossRestarts)
{
    const QString identity = dataDir() + QStringLiteral("/identity");
    QString firstId;
    {
        LocalAuthClient client(identity);
        HostedServices::setAuth(&client);
        AuthManager manager;
        firstId = runTask(manager.ensureSignedIn());
        EXPECT_EQ(runTask(manager.ensureSignedIn()), firstId);
    }
    LocalAuthClient restarted(identity);
    HostedServices::setAuth(&restarted);
    AuthManager manager;
    EXPECT_TRUE(manager.isSignedIn());
    EXPECT_EQ(manager.userId(), firstId);
    EXPECT_EQ(runTask(manager.ensureSignedIn()), firstId);
    // Gives the fixture's fake auth back before restarted goes out of scope.
    HostedServices::setAuth(&auth);
}
