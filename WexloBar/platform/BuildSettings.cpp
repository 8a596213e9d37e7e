#include "WexloBar/platform/BuildSettings.h"

#include "WexloBar/platform/AppPaths.h"
#include "WexloBar/platform/HttpOrigin.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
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
    const QString env = qEnvironmentVariable("WEXLOBAR_API_KEY").trimmed();
    if (!env.isEmpty())
        return env;

    const QString path = AppPaths::configDir() + QStringLiteral("/api-key");
    QFile file(path);
    if (!file.exists())
        return std::nullopt;
    const auto others = QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther;
    if (file.permissions() & others) {
        qWarning().noquote() << "[settings] ignoring" << path << ": it must be readable by its owner only (chmod 600)";
        return std::nullopt;
    }
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QString key = QString::fromUtf8(file.readLine()).trimmed();
    if (key.isEmpty())
        return std::nullopt;
    return key;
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
    const bool loopbackBase = scheme == QLatin1String("http") && isLoopbackHost(base.host());
    if (!secureBase && !loopbackBase)
        return false;
    return HttpOrigin::of(url) == HttpOrigin::of(base);
}

} // namespace BuildSettings
