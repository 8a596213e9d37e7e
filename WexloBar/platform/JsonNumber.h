#pragma once

#include <QJsonValue>
#include <QtGlobal>

#include <optional>

namespace JsonNumber {

// A JSON number with no fractional part that fits 64 bits, or no value for anything else
// (1.5, a text "1", null, a number past the 64-bit range). Integer literals are read exactly:
// going through a double would round those past 2^53.
std::optional<qint64> wholeNumber(const QJsonValue &value);

} // namespace JsonNumber
