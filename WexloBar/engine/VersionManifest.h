#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

// The maker's version manifest, "/api/version".
struct VersionManifest
{
    QString latestVersion;
    bool critical = false;
    QString downloadURL;
    std::optional<QString> releaseNotes;

    // Strict: "latestVersion" and "downloadURL" strings and "critical" a JSON boolean are
    // required; "releaseNotes" may be missing or null. Other keys are ignored. "downloadURL" is
    // kept as it stands, empty or not a web address: the release is still there to be told of,
    // and the banner and the overlay open only web links (PopoverActions::openDownload).
    static std::optional<VersionManifest> decode(const QByteArray &body);
};

namespace VersionOrder {
// Numeric text comparison: runs of decimal digits compare by value, everything else by
// character value; a text that ends first orders first ("1.2" < "1.2.0"). No locale, case
// significant. Negative, zero or positive as `left` orders before, with or after `right`.
int compare(const QString &left, const QString &right);
} // namespace VersionOrder
