#pragma once

#include <QHashFunctions>
#include <QString>
#include <QUrl>

// The origin of a URL (RFC 6454 §4): its scheme, host and port, a port left out standing for
// the scheme's default, so that http://h/ and http://h:80/ are one origin, as they are to curl.
struct HttpOrigin
{
    QString scheme; // lower-case, as QUrl keeps it
    QString host;   // lower-case
    int port = -1;  // -1 only for a scheme without a default port

    static HttpOrigin of(const QUrl &url);
    bool operator==(const HttpOrigin &) const = default;
    friend size_t qHash(const HttpOrigin &origin, size_t start = 0) { return qHashMulti(start, origin.scheme, origin.host, origin.port); }
};
