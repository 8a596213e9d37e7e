/*
 * Routes links through a process-wide opener: current() returns the installed one or else a
 * desktop opener built on first use. openWebLink hands on only URLs that isWebLink accepts.
 */
#include "WexloBar/platform/UrlOpener.h"

#include <QDesktopServices>

namespace {
UrlOpener *installedOpener = nullptr;
}

UrlOpener &UrlOpener::current()
{
    static DesktopUrlOpener desktop;
    return installedOpener ? *installedOpener : desktop;
}

void UrlOpener::setCurrent(UrlOpener *opener)
{
    installedOpener = opener;
}

bool UrlOpener::isWebLink(const QUrl &url)
{
    // An invalid URL or one without a host, such as "mailto:x", is refused.
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme(); // lower-cased by QUrl: "HTTPS://" is a web link too
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

bool UrlOpener::openWebLink(const QUrl &url)
{
    if (!isWebLink(url))
        return false;
    current().open(url);
    return true;
}

void DesktopUrlOpener::open(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
