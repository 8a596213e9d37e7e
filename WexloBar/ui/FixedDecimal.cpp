#include "WexloBar/ui/FixedDecimal.h"

#include <array>
#include <charconv>

namespace FixedDecimal {

QString text(double value, int fractionDigits)
{
    // std::to_chars takes no locale, unlike snprintf (LC_NUMERIC) and unlike QString::number,
    // which rounds halves away from zero. 1e308 in fixed form needs 309 digits.
    std::array<char, 400> buffer;
    const auto [end, error] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value,
                                            std::chars_format::fixed, fractionDigits);
    if (error != std::errc())
        return {};
    return QString::fromLatin1(buffer.data(), end - buffer.data());
}

} // namespace FixedDecimal
