#pragma once

#include "WexloBar/platform/AuthClient.h"
#include "WexloBar/platform/store/DocumentStore.h"
#include "WexloBar/platform/RemoteConfig.h"

#include <optional>

// The process-wide hosted-services clients. Each has an embedded default that needs nothing
// hosted: the identity file and the SQLite store in the data folder, the configuration file in
// the configuration folder. Tests install doubles with the setters.
namespace HostedServices {

// The start-up bootstrap: one call before any client is used; later calls do nothing.
void configure();
bool isConfigured();

AuthClient &auth();
DocumentStore &documentStore();
RemoteConfig &remoteConfig();

// Install a client for the whole process; nullptr restores the embedded default.
void setAuth(AuthClient *client);
void setDocumentStore(DocumentStore *store);
void setRemoteConfig(RemoteConfig *config);

// The shared store's PostgreSQL connection URI: WEXLOBAR_DOCUMENT_STORE, or else the first line of
// documentStoreUriFilePath() (readable by its owner only, as the URI may carry a password). No
// value: the embedded SQLite file.
std::optional<QString> documentStoreUri();
QString documentStoreUriFilePath();

// Where the embedded defaults keep their files.
QString identityFilePath();
QString documentStoreFilePath();
// Beside it: the writes the shared store keeps while its server cannot take them.
QString keptWritesFilePath();
QString remoteConfigFilePath();

} // namespace HostedServices
