#include "WexloBar/platform/HostedServices.h"

#include "WexloBar/platform/AppPaths.h"
#include "WexloBar/platform/OwnerOnlyFile.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"
#include "WexloBar/platform/store/SqliteDocumentStore.h"

#include <QDebug>

#include <QHash>

#include <memory>

namespace {

bool g_configured = false;
AuthClient *g_auth = nullptr;
DocumentStore *g_store = nullptr;
RemoteConfig *g_remoteConfig = nullptr;

// The embedded clients, one per file path. The folders follow the XDG variables, which tests
// change from case to case; an instance is kept for the whole run once made, so a reference
// taken earlier never dangles.
template <typename T>
T &embedded(const QString &path)
{
    static QHash<QString, std::shared_ptr<T>> instances;
    auto &slot = instances[path];
    if (!slot)
        slot = std::make_shared<T>(path);
    return *slot;
}

} // namespace

namespace HostedServices {

void configure()
{
    g_configured = true;
}

bool isConfigured()
{
    return g_configured;
}

QString identityFilePath()
{
    return AppPaths::dataDir() + QStringLiteral("/identity");
}

QString documentStoreFilePath()
{
    return AppPaths::dataDir() + QStringLiteral("/documents.sqlite");
}

QString keptWritesFilePath()
{
    return AppPaths::dataDir() + QStringLiteral("/kept-writes.jsonl");
}

QString remoteConfigFilePath()
{
    return AppPaths::configDir() + QStringLiteral("/remote-config.json");
}

AuthClient &auth()
{
    return g_auth ? *g_auth : embedded<LocalAuthClient>(identityFilePath());
}

QString documentStoreUriFilePath()
{
    return AppPaths::configDir() + QStringLiteral("/document-store");
}

std::optional<QString> documentStoreUri()
{
    const QString env = qEnvironmentVariable("WEXLOBAR_DOCUMENT_STORE").trimmed();
    if (!env.isEmpty())
        return env;
    return OwnerOnlyFile::firstLine(documentStoreUriFilePath(), "[DocumentStore]", "the embedded store is used");
}

DocumentStore &documentStore()
{
    if (g_store)
        return *g_store;
    // Looked up once: the store a run starts with is the one it keeps.
    static const std::optional<QString> uri = documentStoreUri();
    if (uri) {
        // One per URI and data folder, for the same reason as the embedded clients.
        static QHash<QString, std::shared_ptr<PostgresDocumentStore>> shared;
        auto &slot = shared[*uri + QLatin1Char('\n') + keptWritesFilePath()];
        if (!slot) {
            slot = std::make_shared<PostgresDocumentStore>(*uri, PostgresConnection::Timeouts{}, keptWritesFilePath());
            qInfo().noquote() << "[DocumentStore] shared store: PostgreSQL" << slot->description();
        }
        return *slot;
    }
    return embedded<SqliteDocumentStore>(documentStoreFilePath());
}

RemoteConfig &remoteConfig()
{
    return g_remoteConfig ? *g_remoteConfig : embedded<FileRemoteConfig>(remoteConfigFilePath());
}

void setAuth(AuthClient *client)
{
    g_auth = client;
}

void setDocumentStore(DocumentStore *store)
{
    g_store = store;
}

void setRemoteConfig(RemoteConfig *config)
{
    g_remoteConfig = config;
}

} // namespace HostedServices
