#pragma once

#include "WexloBar/platform/AuthClient.h"
#include "WexloBar/platform/DocumentStore.h"
#include "WexloBar/platform/RemoteConfig.h"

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

// Where the embedded defaults keep their files.
QString identityFilePath();
QString documentStoreFilePath();
QString remoteConfigFilePath();

} // namespace HostedServices
