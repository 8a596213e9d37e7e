/*
 * Resolves the service addresses from environment variables or compiled defaults, with trailing
 * slashes trimmed. Reads the client key from the environment or from an owner-only config file.
 * Decides whether a URL may receive that key by comparing its origin with the API base's origin.
 */
#include "WexloBar/platform/BuildSettings.h"

#include "WexloBar/platform/AppPaths.h"
#include "WexloBar/platform/http/HttpOrigin.h"
#include "WexloBar/platform/OwnerOnlyFile.h"

#include <QHostAddress>

namespace BuildSettings {

namespace {
QString withoutTrailingSlash(QString base)
{
    while (base.endsWith(QLatin1Char('/')))
        base.chop(1);
    return base;
}

bool isLoopbackHost(const QString &host)
{
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    QHostAddress address;
    return address.setAddress(host) && address.isLoopback();
}
} // namespace

QString proxyBase()
{
    const QString env = qEnvironmentVariable("WEXLOBAR_PROXY_BASE");
    return withoutTrailingSlash(env.isEmpty() ? QStringLiteral(WEXLOBAR_DEFAULT_PROXY_BASE) : env);
}

QString apiBase()
{
    const QString env = qEnvironmentVariable("WEXLOBAR_API_BASE");
    return withoutTrailingSlash(env.isEmpty() ? QStringLiteral(WEXLOBAR_DEFAULT_API_BASE) : env);
}

QString webBase()
{
    return withoutTrailingSlash(QStringLiteral(WEXLOBAR_DEFAULT_WEB_BASE));
}

std::optional<QString> apiKey()
{
    // A variable that is set but blank, or only spaces, falls through to the file.
    const QString env = qEnvironmentVariable("WEXLOBAR_API_KEY").trimmed();
    if (!env.isEmpty())
        return env;

    return OwnerOnlyFile::firstLine(AppPaths::configDir() + QStringLiteral("/api-key"), "[settings]");
}

QString appVersion()
{
    return QStringLiteral(WEXLOBAR_VERSION);
}

bool isTrustedApiUrl(const QUrl &url)
{
    const QUrl base(apiBase());
    if (!base.isValid() || !url.isValid())
        return false;
    const QString scheme = base.scheme();
    const bool secureBase = scheme == QLatin1String("https");
    // With any scheme other than https, or http to localhost or a loopback address, no URL at all
    // is accepted.
    const bool loopbackBase = scheme == QLatin1String("http") && isLoopbackHost(base.host());
    if (!secureBase && !loopbackBase)
        return false;
    // The origins must match in scheme, host and port, so a different port on the same host is
    // refused.
    return HttpOrigin::of(url) == HttpOrigin::of(base);
}

} // namespace BuildSettings
