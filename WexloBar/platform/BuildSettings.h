#pragma once

#include <QString>
#include <QUrl>
#include <QtGlobal>
#include <optional>

// The addresses of the hosted services and of the maker's web site, and the client key.
namespace BuildSettings {

// Status proxy base address: WEXLOBAR_PROXY_BASE when set, else the compiled default.
QString proxyBase();
// Maker API base address: WEXLOBAR_API_BASE when set, else the compiled default.
QString apiBase();
// The maker's web address (its support page is <web base>/support): the compiled
// WEXLOBAR_DEFAULT_WEB_BASE, without a trailing slash.
QString webBase();
// The client key: WEXLOBAR_API_KEY, else the first line of <config>/WexloBar/api-key when that
// file is readable by its owner only. Never compiled in, never logged.
std::optional<QString> apiKey();
// The request header the client key goes in, one of the request's secret headers.
inline constexpr char apiKeyHeader[] = "x-api-key";
// The running version (the CMake project version).
QString appVersion();

// The largest maker-API reply body taken. The largest replies expected (a digest of 10 000
// incidents or with a 1 MB summary, a chat answer of 10 000 lines) are about 1 MB.
inline constexpr qint64 makerApiReplyLimit = 4 * 1024 * 1024;

// True when requests carrying the client key may go to `url`: it must share scheme, host and
// port with the maker API base, and that base must be https, or http on a loopback host.
bool isTrustedApiUrl(const QUrl &url);

} // namespace BuildSettings
