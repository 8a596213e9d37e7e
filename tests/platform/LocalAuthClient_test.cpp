#include "tests/support/TestHostedServices.h"

#include "WexloBar/platform/AuthClient.h"
#include "WexloBar/platform/HostedServices.h"

#include <QDir>
#include <QFile>

namespace {

class LocalAuthClientTest : public IsolatedTest
{
protected:
    QString identityPath() const { return dataDir() + QStringLiteral("/identity"); }
};

} // namespace

TEST_F(LocalAuthClientTest, SignInMakesOneIdThatSurvivesARestart)
{
    LocalAuthClient client(identityPath());
    EXPECT_FALSE(client.currentUserId());

    const QString id = runTask(client.signInAnonymously());
    EXPECT_TRUE(LocalAuthClient::isValidUserId(id));
    EXPECT_EQ(client.currentUserId(), id);
    EXPECT_EQ(runTask(client.signInAnonymously()), id);
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(identityPath()) & others, 0);

    LocalAuthClient restarted(identityPath());
    EXPECT_EQ(restarted.currentUserId(), id);
    EXPECT_EQ(runTask(restarted.signInAnonymously()), id);
}

TEST_F(LocalAuthClientTest, TwoInstallationsGetDifferentIds)
{
    LocalAuthClient first(identityPath());
    LocalAuthClient second(dataDir() + QStringLiteral("/identity-other"));
    EXPECT_NE(runTask(first.signInAnonymously()), runTask(second.signInAnonymously()));
}

TEST_F(LocalAuthClientTest, AnIdentityFileThatCannotBeReadIsKeptAndSignInFails)
{
    struct Case {
        const char *name;
        std::function<void()> prepare;
    };
    const QList<Case> cases{
        {"garbage", [&] {
             QFile file(identityPath());
             ASSERT_TRUE(file.open(QIODevice::WriteOnly));
             file.write("not an id: has spaces / and slashes\n");
         }},
        {"folder", [&] { ASSERT_TRUE(QDir().mkpath(identityPath())); }},
    };
    for (const Case &c : cases) {
        QDir(identityPath()).removeRecursively();
        QFile::remove(identityPath());
        c.prepare();
        LocalAuthClient client(identityPath());
        EXPECT_FALSE(client.currentUserId()) << c.name;
        EXPECT_TRUE(taskError(client.signInAnonymously())) << c.name;
        EXPECT_TRUE(QFileInfo::exists(identityPath())) << c.name;
    }
}

TEST_F(LocalAuthClientTest, RegistryGivesTheEmbeddedClientsUnlessADoubleIsInstalled)
{
    HostedServices::configure();
    EXPECT_TRUE(HostedServices::isConfigured());
    auto *embedded = dynamic_cast<LocalAuthClient *>(&HostedServices::auth());
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->filePath(), identityPath());
    EXPECT_EQ(HostedServices::documentStoreFilePath(), dataDir() + QStringLiteral("/documents.sqlite"));
    EXPECT_EQ(HostedServices::remoteConfigFilePath(), configDir() + QStringLiteral("/remote-config.json"));

    LocalAuthClient other(dataDir() + QStringLiteral("/elsewhere"));
    HostedServices::setAuth(&other);
    EXPECT_EQ(&HostedServices::auth(), &other);
    HostedServices::setAuth(nullptr);
    EXPECT_EQ(&HostedServices::auth(), embedded);
}
