/*
 * Parses the proxy's fixed-width time stamp and judges its age. It checks the separators at fixed
 * positions, reads the digit runs between them, and builds a QDateTime that carries the stated UTC
 * offset. stateFor measures the age of that stamp against a caller-supplied now. Both private
 * helpers index the text directly, so they rely on the length test at the top of
 * parseInternetDateTime.
 */
#include "WexloBar/engine/ProxyFreshness.h"

namespace ProxyFreshness {

namespace {

// Reads `count` ASCII digits at `pos`; no value if any of them is not a digit.
std::optional<int> digits(const QString &text, qsizetype pos, int count)
{
    // Builds the number left to right, so "07" gives 0*10+0 = 0 and then 0*10+7 = 7; callers only
    // pass positions that the whole-text length test already keeps in range.
    int value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text.at(pos + i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

bool at(const QString &text, qsizetype pos, char expected)
{
    return text.at(pos) == QLatin1Char(expected);
}

} // namespace

std::optional<QDateTime> parseInternetDateTime(const QString &text)
{
    // 2025-01-01T10:00:00Z (20) or 2025-01-01T10:00:00+02:00 (25)
    if (text.size() != 20 && text.size() != 25)
        return std::nullopt;
    // Positions 4, 7, 10, 13 and 16 are the separators of YYYY-MM-DDTHH:MM:SS; they are tested
    // before any digits are read, so a shape mismatch fails early.
    if (!at(text, 4, '-') || !at(text, 7, '-') || !at(text, 10, 'T') || !at(text, 13, ':') || !at(text, 16, ':'))
        return std::nullopt;
    const auto year = digits(text, 0, 4);
    const auto month = digits(text, 5, 2);
    const auto day = digits(text, 8, 2);
    const auto hour = digits(text, 11, 2);
    const auto minute = digits(text, 14, 2);
    const auto second = digits(text, 17, 2);
    if (!year || !month || !day || !hour || !minute || !second)
        return std::nullopt;

    int offsetSeconds = 0;
    if (text.size() == 20) {
        if (!at(text, 19, 'Z'))
            return std::nullopt;
    } else {
        const bool plus = at(text, 19, '+');
        if ((!plus && !at(text, 19, '-')) || !at(text, 22, ':'))
            return std::nullopt;
        const auto offsetHours = digits(text, 20, 2);
        const auto offsetMinutes = digits(text, 23, 2);
        if (!offsetHours || !offsetMinutes || *offsetHours > 23 || *offsetMinutes > 59)
            return std::nullopt;
        // The sign character sets the sign of the offset, so "-05:30" gives (5*3600 + 30*60) * -1
        // = -19800 seconds.
        offsetSeconds = (*offsetHours * 3600 + *offsetMinutes * 60) * (plus ? 1 : -1);
    }

    // Day, month, hour and second ranges are left to QDate and QTime validity, so "2025-02-30"
    // reads as digits but yields an invalid date and no value.
    const QDate date(*year, *month, *day);
    const QTime time(*hour, *minute, *second);
    if (!date.isValid() || !time.isValid())
        return std::nullopt;
    QDateTime result(date, time, Qt::OffsetFromUTC, offsetSeconds);
    if (!result.isValid())
        return std::nullopt;
    return result;
}

ProxyStatus stateFor(const QString &lastUpdated, const QDateTime &now)
{
    const auto updated = parseInternetDateTime(lastUpdated);
    if (!updated)
        return ProxyStatus::connected;
    // The age is positive when the stamp lies before now, and the comparison uses absolute time
    // whatever the offset. For example, 10:00:00Z against 10:05:01Z gives 301000 ms, which exceeds
    // 300000, so the result is stale.
    const qint64 ageMs = updated->msecsTo(now);
    return ageMs > staleAfterSeconds * 1000 ? ProxyStatus::stale : ProxyStatus::connected;
}

} // namespace ProxyFreshness
