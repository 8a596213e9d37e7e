// The maker API's version manifest: an accepted manifest's download address is one the update
// banner may open, and the version order is a total order on any two texts.
#include "tests/fuzz/FuzzSupport.h"
#include "WexloBar/engine/VersionManifest.h"
#include "WexloBar/platform/UrlOpener.h"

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
        // The banner opens the address as PopoverActions::openDownload does.
        FUZZ_CHECK(UrlOpener::isWebLink(QUrl(manifest->downloadURL, QUrl::StrictMode)), manifest->downloadURL);
        checkOrder(manifest->latestVersion, QStringLiteral("1.0.0"));
    }
    // The bytes as two version texts, split at the first NUL.
    const qsizetype split = body.indexOf('\0');
    checkOrder(QString::fromUtf8(body.left(split < 0 ? body.size() : split)), QString::fromUtf8(split < 0 ? QByteArray() : body.mid(split + 1)));
    return 0;
}
