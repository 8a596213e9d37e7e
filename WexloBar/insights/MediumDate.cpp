#include "WexloBar/insights/MediumDate.h"

#include <QDateTime>
#include <QTimeZone>

#include <unicode/udat.h>

#include <array>
#include <memory>

namespace MediumDate {

QString text(const QDate &date, const QString &localeName)
{
    if (!date.isValid())
        return {};
    // The day is already the local one: format its noon in UTC, so ICU's own idea of the
    // local zone (read once per process) plays no part.
    static const UChar utc[] = u"UTC";
    UErrorCode status = U_ZERO_ERROR;
    const QByteArray locale = localeName.toLatin1();
    std::unique_ptr<UDateFormat, void (*)(UDateFormat *)> format(
        udat_open(UDAT_NONE, UDAT_MEDIUM, locale.constData(), utc, -1, nullptr, 0, &status), udat_close);
    if (U_FAILURE(status) || !format)
        return {};
    const UDate when = UDate(QDateTime(date, QTime(12, 0), QTimeZone::utc()).toMSecsSinceEpoch());
    std::array<UChar, 128> buffer{};
    const int32_t length = udat_format(format.get(), when, buffer.data(), int32_t(buffer.size()), nullptr, &status);
    if (U_FAILURE(status) || length <= 0 || length > int32_t(buffer.size()))
        return {};
    return QString(reinterpret_cast<const QChar *>(buffer.data()), length);
}

} // namespace MediumDate
