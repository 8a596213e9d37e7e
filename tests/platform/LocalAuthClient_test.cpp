/*
 * Tests LocalAuthClient, which keeps one anonymous user id in a file, and the HostedServices
 * registry that hands that client out. Each test builds clients on a path under the test's own
 * data folder and signs in through runTask, taskValue or taskError. It then checks the id
 * returned, the file's contents and mode, and what a fresh client on the same file reads. The
 * registry test expects configure() to point the embedded clients at the isolated data and config
 * folders. It also expects setAuth to put a double in place until it is given nullptr.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/platform/AuthClient.h"
#include "WexloBar/platform/HostedServices.h"

#include <QDir>
#include <QFile>

namespace {

// Derived from IsolatedTest, so dataDir() is a folder of this test's own and an identity file
// written here never meets another test's.
class LocalAuthClientTest : public IsolatedTest
{
protected:
    QString identityPath() const { return dataDir() + QStringLiteral("/identity"); }
};

} // namespace

TEST_F(LocalAuthClientTest, SignInMakesOneIdThatSurvivesARestart)
{
    LocalAuthClient client(identityPath());
    // A client whose file does not exist yet has no current user until it signs in.
    EXPECT_FALSE(client.currentUserId());

    // The first sign-in makes the id and writes the file; the second call below must give back
    // that same id rather than make another.
    const QString id = runTask(client.signInAnonymously());
    EXPECT_TRUE(LocalAuthClient::isValidUserId(id));
    EXPECT_EQ(client.currentUserId(), id);
    EXPECT_EQ(runTask(client.signInAnonymously()), id);
    // Every group and other bit: the file's permissions ANDed with this mask must be 0, so only
    // the owner may read or write the id.
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther
        | QFileDevice::WriteOther | QFileDevice::ExeOther;
    EXPECT_EQ(QFile::permissions(identityPath()) & others, 0);

    // A second client on the same path stands for the next start of the program: it must read the
    // id at construction, before any sign-in.
    LocalAuthClient restarted(identityPath());
    EXPECT_EQ(restarted.currentUserId(), id);
    EXPECT_EQ(runTask(restarted.signInAnonymously()), id);
}

TEST_F(LocalAuthClientTest, TwoInstallationsGetDifferentIds)
{
    LocalAuthClient first(identityPath());
    // A different file is a different installation; each makes its own id, so two installations
    // never share one.
    LocalAuthClient second(dataDir() + QStringLiteral("/identity-other"));
    EXPECT_NE(runTask(first.signInAnonymously()), runTask(second.signInAnonymously()));
}

TEST_F(LocalAuthClientTest, AnIdentityFileWithoutAValidIdIsReplacedByANewIdentity)
{
    // Each as a full disk or a crash may have left it: without a new identity every later
    // start would fail to sign in.
    struct Case { const char *what; QByteArray contents; };
    // Each case is a file that exists but holds no usable id. The binary case gives its length, 4,
    // so that the leading NUL byte is kept rather than ending the literal.
    const Case cases[] = {
        {"empty", ""},
        {"cut off before its line break", "AbCdEfGh12"},
        {"garbage", "not an id: has spaces / and slashes\n"},
        {"binary", QByteArray("\0\x01\xff\n", 4)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        QFile file(identityPath());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(c.contents);
        file.close();

        // Captured around construction and sign-in, so the line saying the file was replaced is
        // seen whichever of the two writes it.
        ConsoleCapture console;
        LocalAuthClient client(identityPath());
        EXPECT_FALSE(client.currentUserId());
        const std::optional<QString> signedIn = taskValue(client.signInAnonymously());
        ASSERT_TRUE(signedIn);
        const QString id = *signedIn;
        EXPECT_TRUE(LocalAuthClient::isValidUserId(id));
        EXPECT_TRUE(console.contains(QStringLiteral("[auth] the identity file ") + identityPath()
                                     + QStringLiteral(" held no valid id; it was replaced by a new identity")))
            << console.lines().join('\n').toStdString();
        // The rewritten file holds the new id and one line break, the form a whole file has and
        // the cut-off case lacks.
        EXPECT_EQ(fileContents(identityPath()), id.toUtf8() + '\n');
        // A client made afresh on the rewritten file reads the same id, so the replacement
        // survives a restart too.
        EXPECT_EQ(LocalAuthClient(identityPath()).currentUserId(), id);
    }
}

TEST_F(LocalAuthClientTest, AFolderInPlaceOfTheIdentityFileIsKeptAndSignInFails)
{
    // A folder stands where the identity file would be; the test expects the client neither to
    // read it as an id nor to delete it.
    ASSERT_TRUE(QDir().mkpath(identityPath()));
    LocalAuthClient client(identityPath());
    EXPECT_FALSE(client.currentUserId());
    EXPECT_TRUE(taskError(client.signInAnonymously()));
    EXPECT_TRUE(QFileInfo(identityPath()).isDir());
}

TEST_F(LocalAuthClientTest, RegistryGivesTheEmbeddedClientsUnlessADoubleIsInstalled)
{
    // Configured inside the isolated test, so the paths below fall under its own data and config
    // folders.
    HostedServices::configure();
    EXPECT_TRUE(HostedServices::isConfigured());
    auto *embedded = dynamic_cast<LocalAuthClient *>(&HostedServices::auth());
    ASSERT_NE(embedded, nullptr);
    EXPECT_EQ(embedded->filePath(), identityPath());
    EXPECT_EQ(HostedServices::documentStoreFilePath(), dataDir() + QStringLiteral("/documents.sqlite"));
    EXPECT_EQ(HostedServices::remoteConfigFilePath(), configDir() + QStringLiteral("/remote-config.json"));

    LocalAuthClient other(dataDir() + QStringLiteral("/elsewhere"));
    // An installed double wins; giving nullptr brings back the very same embedded object, so the
    // registry keeps its one embedded client meanwhile.
    HostedServices::setAuth(&other);
    EXPECT_EQ(&HostedServices::auth(), &other);
    HostedServices::setAuth(nullptr);
    EXPECT_EQ(&HostedServices::auth(), embedded);
}
