// The maker API's version manifest: an accepted manifest carries its fields as the JSON has them,
// the banner's way of opening its download address opens nothing but a web link, and the version
// order is a total order on any two texts.
#include "tests/fuzz/FuzzSupport.h"
#include "WexloBar/engine/VersionManifest.h"
#include "WexloBar/platform/UrlOpener.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QUrl>

namespace {

int sign(int order)
{
    return (order > 0) - (order < 0);
}

void checkOrder(const QString &left, const QString &right)
{
    const QString both = left + QStringLiteral(" | ") + right;
    FUZZ_CHECK(VersionOrder::compare(left, left) == 0, both);
    FUZZ_CHECK(sign(VersionOrder::compare(left, right)) == -sign(VersionOrder::compare(right, left)), both);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    FuzzSupport::silenceQt();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray body = FuzzSupport::bytes(data, size);
    if (const auto manifest = VersionManifest::decode(body)) {
        // Only an object with the three keys in their types is accepted, and as it stands.
        const QJsonObject object = QJsonDocument::fromJson(body).object();
        FUZZ_CHECK(object.value(QLatin1String("latestVersion")).toString() == manifest->latestVersion, manifest->latestVersion);
        FUZZ_CHECK(object.value(QLatin1String("critical")).isBool(), QString::fromUtf8(body));
        FUZZ_CHECK(object.value(QLatin1String("critical")).toBool() == manifest->critical, QString::fromUtf8(body));
        FUZZ_CHECK(object.value(QLatin1String("downloadURL")).isString(), QString::fromUtf8(body));
        FUZZ_CHECK(object.value(QLatin1String("downloadURL")).toString() == manifest->downloadURL, manifest->downloadURL);
        // The banner opens the address as PopoverActions::openDownload does: an http or https
        // address with a host, or nothing.
        RecordingUrlOpener opener;
        UrlOpener::setCurrent(&opener);
        UrlOpener::openWebLink(QUrl(manifest->downloadURL, QUrl::StrictMode));
        UrlOpener::setCurrent(nullptr);
        for (const QUrl &opened : opener.opened) {
            const QString scheme = opened.scheme();
            FUZZ_CHECK((scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !opened.host().isEmpty(),
                       manifest->downloadURL);
        }
        checkOrder(manifest->latestVersion, QStringLiteral("1.0.0"));
    }
    // The bytes as two version texts, split at the first NUL.
    const qsizetype split = body.indexOf('\0');
    checkOrder(QString::fromUtf8(body.left(split < 0 ? body.size() : split)), QString::fromUtf8(split < 0 ? QByteArray() : body.mid(split + 1)));
    return 0;
}
