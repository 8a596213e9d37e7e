#include "WexloBar/platform/JsonNumber.h"

namespace JsonNumber {

std::optional<qint64> wholeNumber(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    // toInteger() gives its default for anything that is not such a number: two different
    // defaults tell that case apart from a number equal to one of them.
    const qint64 first = value.toInteger(0);
    if (first != value.toInteger(1))
        return std::nullopt;
    return first;
}

} // namespace JsonNumber
