/*
 * Maps a service name to a compiled-in logo and gives a fallback letter otherwise. The name is
 * lowercased, its spaces become hyphens and its dots are dropped, then it is prefixed with
 * "icon-". hasIconAsset checks that pattern and the resource once per asset name and caches the
 * answer for the process. assetUrl builds a qrc URL only when the check succeeds, and
 * resourceLookups counts the cache misses.
 */
#include "WexloBar/services/ServiceIconAsset.h"

#include <QFile>
#include <QHash>
#include <QTextBoundaryFinder>

namespace {

QHash<QString, bool> &iconCache()
{
    static QHash<QString, bool> cache; // never cleared: the resources do not change
    return cache;
}

int s_resourceLookups = 0;

// Only names made of these characters can name a compiled-in logo; anything else (slashes,
// dots, accents, ampersands) has none, so no outside text shapes a resource path.
bool isPlainAssetName(const QString &asset)
{
    // "icon-" alone, as from an empty name, is rejected.
    if (!asset.startsWith(QLatin1String("icon-")) || asset.size() <= 5)
        return false;
    for (const QChar c : asset) {
        const char16_t u = c.unicode();
        const bool ok = (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-';
        if (!ok)
            return false;
    }
    return true;
}

QString resourcePath(const QString &asset)
{
    return QLatin1String(ServiceIconAsset::resourceFolder) + asset + QLatin1String(".png");
}

} // namespace

ServiceIconAsset::ServiceIconAsset(QObject *parent) : QObject(parent) {}

ServiceIconAsset *ServiceIconAsset::create(QQmlEngine *, QJSEngine *)
{
    return new ServiceIconAsset();
}

QString ServiceIconAsset::slug(const QString &name)
{
    // Characters other than spaces and dots stay, so a name with "&" keeps it and later fails the
    // plain-name check.
    QString s = name.toLower();
    s.replace(QLatin1Char(' '), QLatin1Char('-'));
    s.remove(QLatin1Char('.'));
    return s;
}

QString ServiceIconAsset::assetName(const QString &name)
{
    return QLatin1String("icon-") + slug(name);
}

bool ServiceIconAsset::hasIconAsset(const QString &name)
{
    const QString asset = assetName(name);
    QHash<QString, bool> &cache = iconCache();
    const auto found = cache.constFind(asset);
    if (found != cache.constEnd())
        return found.value();
    // Only misses are counted, so asking again for the same name does not raise the count.
    ++s_resourceLookups;
    const bool exists = isPlainAssetName(asset) && QFile::exists(resourcePath(asset));
    // A negative answer is cached too, so a name without a logo is checked only once.
    cache.insert(asset, exists);
    return exists;
}

QUrl ServiceIconAsset::assetUrl(const QString &name)
{
    if (!hasIconAsset(name))
        return QUrl();
    return QUrl(QLatin1String("qrc") + resourcePath(assetName(name)));
}

QString ServiceIconAsset::initial(const QString &name)
{
    if (name.isEmpty())
        return QString();
    // The first grapheme keeps a base letter with its combining marks together; if no boundary is
    // found past 0, one code unit is used.
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? name.left(end) : name.left(1);
}

int ServiceIconAsset::resourceLookups()
{
    return s_resourceLookups;
}
