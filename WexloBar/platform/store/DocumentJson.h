#pragma once

#include "WexloBar/platform/store/FieldValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

// How a document's fields are kept as JSON text in the embedded store, so that SQLite's JSON
// functions and the sqlite3 tool can read them: text, integers, Bools, null, arrays and maps as
// JSON; doubles always with a decimal point or exponent (so they stay doubles); a timestamp as
// {"__timestamp__": "YYYY-MM-DDTHH:MM:SS.mmmZ"}, a key no field name can take.
namespace DocumentJson {

inline constexpr const char *timestampKey = "__timestamp__";
// How deep the reader goes: the document is level 0, its fields level 1, the text inside a
// timestamp one level below the timestamp. A document nested deeper does not decode.
inline constexpr int maxDepth = 64;

// How a double is written. A PostgreSQL jsonb number keeps the digits it was given after the
// decimal point but not an exponent (1e+10 reads back as 10000000000, an integer), so the shared
// store writes doubles as plain decimals with at least one digit after the point.
enum class RealNotation { shortest, plainDecimal };

// Fields must have passed DocumentStoreRules::checkWrite and hold no transforms.
QByteArray encode(const FieldMap &fields, RealNotation reals = RealNotation::shortest);
QByteArray encodeValue(const FieldValue &value, RealNotation reals = RealNotation::shortest);
// The fixed-width UTC text of a timestamp: it sorts as the times do.
QString timestampText(const QDateTime &date);

// No value when the text is not a JSON object.
std::optional<FieldMap> decode(const QByteArray &json);
// One value of any kind, as a document holds it; no value when the text is not JSON.
std::optional<FieldValue> decodeValue(const QByteArray &json);

} // namespace DocumentJson
