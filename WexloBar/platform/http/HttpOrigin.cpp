/*
 * Builds a URL's origin by lower-casing its scheme and host and filling in a missing port.
 */
#include "WexloBar/platform/http/HttpOrigin.h"

HttpOrigin HttpOrigin::of(const QUrl &url)
{
    const QString scheme = url.scheme().toLower();
    // Only http (80) and https (443) get a default, so another scheme without an explicit port
    // keeps -1.
    const int defaultPort = scheme == QLatin1String("http") ? 80 : scheme == QLatin1String("https") ? 443 : -1;
    return {scheme, url.host().toLower(), url.port(defaultPort)};
}
