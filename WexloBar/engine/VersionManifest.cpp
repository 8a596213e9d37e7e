/*
 * Parses the maker's version manifest and orders version strings so that runs of digits compare by
 * numeric value. decode accepts only an object whose required keys have exactly the expected JSON
 * types. compare walks both strings side by side, hands each pair of digit runs to
 * compareDigitRuns and compares every other character by its UTF-16 value.
 */
#include "WexloBar/engine/VersionManifest.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

namespace {

bool isDigit(QChar c)
{
    // Only ASCII 0 to 9 count; other Unicode digits compare as plain characters.
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// Compares two runs of digits by value without overflowing: leading zeros dropped, then the
// longer run is larger, then the first differing digit decides.
int compareDigitRuns(QStringView left, QStringView right)
{
    auto stripZeros = [](QStringView run) {
        qsizetype i = 0;
        // Stopping one short of the end keeps a final character, so "000" becomes "0", not empty,
        // and equals "0".
        while (i + 1 < run.size() && run.at(i) == QLatin1Char('0'))
            ++i;
        return run.sliced(i);
    };
    left = stripZeros(left);
    right = stripZeros(right);
    // With leading zeros gone, the longer run is the larger number: "10" against "9" gives 1
    // without converting either.
    if (left.size() != right.size())
        return left.size() < right.size() ? -1 : 1;
    for (qsizetype i = 0; i < left.size(); ++i) {
        if (left.at(i) != right.at(i))
            return left.at(i) < right.at(i) ? -1 : 1;
    }
    return 0;
}

} // namespace

std::optional<VersionManifest> VersionManifest::decode(const QByteArray &body)
{
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    // Malformed JSON or a top-level array or scalar gives no manifest.
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();

    const QJsonValue latest = object.value(QLatin1String("latestVersion"));
    const QJsonValue critical = object.value(QLatin1String("critical"));
    const QJsonValue download = object.value(QLatin1String("downloadURL"));
    const QJsonValue notes = object.value(QLatin1String("releaseNotes"));
    if (!latest.isString() || !critical.isBool() || !download.isString())
        return std::nullopt;
    // A "releaseNotes" that is present but neither null nor a string, such as a number, rejects
    // the whole manifest.
    if (!notes.isUndefined() && !notes.isNull() && !notes.isString())
        return std::nullopt;

    VersionManifest manifest;
    manifest.latestVersion = latest.toString();
    manifest.critical = critical.toBool();
    manifest.downloadURL = download.toString();
    // Both a missing and a null "releaseNotes" leave the optional empty.
    if (notes.isString())
        manifest.releaseNotes = notes.toString();
    return manifest;
}

namespace VersionOrder {

int compare(const QString &left, const QString &right)
{
    qsizetype i = 0;
    qsizetype j = 0;
    while (i < left.size() && j < right.size()) {
        // Example "1.10" against "1.9": "1" equals "1", the dots match, then run "10" beats "9",
        // so the result is 1.
        if (isDigit(left.at(i)) && isDigit(right.at(j))) {
            qsizetype iEnd = i;
            while (iEnd < left.size() && isDigit(left.at(iEnd)))
                ++iEnd;
            qsizetype jEnd = j;
            while (jEnd < right.size() && isDigit(right.at(jEnd)))
                ++jEnd;
            const int order = compareDigitRuns(QStringView(left).sliced(i, iEnd - i), QStringView(right).sliced(j, jEnd - j));
            if (order != 0)
                return order;
            i = iEnd;
            j = jEnd;
            continue;
        }
        // A digit against a non-digit is compared as a character, so '1' (0x31) orders before 'b'
        // (0x62).
        if (left.at(i) != right.at(j))
            return left.at(i) < right.at(j) ? -1 : 1;
        ++i;
        ++j;
    }
    // When one text is a prefix of the other, the shorter orders first: "1.2" against "1.2.0"
    // gives -1.
    const bool leftEnded = i >= left.size();
    const bool rightEnded = j >= right.size();
    if (leftEnded && rightEnded)
        return 0;
    return leftEnded ? -1 : 1;
}

} // namespace VersionOrder
