#pragma once

#include "WexloBar/platform/FieldValue.h"

#include <QByteArray>
#include <QString>

#include <optional>

// How a document's fields are kept as JSON text in the embedded store, so that SQLite's JSON
// functions and the sqlite3 tool can read them: text, integers, Bools, null, arrays and maps as
// JSON; doubles always with a decimal point or exponent (so they stay doubles); a timestamp as
// {"__timestamp__": "YYYY-MM-DDTHH:MM:SS.mmmZ"}, a key no field name can take.
namespace DocumentJson {

inline constexpr const char *timestampKey = "__timestamp__";

// Fields must have passed DocumentStoreRules::checkWrite and hold no transforms.
QByteArray encode(const FieldMap &fields);
// The fixed-width UTC text of a timestamp: it sorts as the times do.
QString timestampText(const QDateTime &date);

// No value when the text is not a JSON object.
std::optional<FieldMap> decode(const QByteArray &json);

} // namespace DocumentJson
