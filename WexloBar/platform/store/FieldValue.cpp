/*
 * Builds typed values through one factory per kind, each setting the kind and only the member that
 * kind reads, while every other member keeps its default. Readers give a value only when the kind
 * matches. Equality first compares kinds and then only that member, so integer(1) and real(1.0)
 * are unequal. Arrays and maps sit behind shared pointers to const containers, so copies of a
 * value share one container and none of them can change it.
 */
#include "WexloBar/platform/store/FieldValue.h"

#include <QTimeZone>

FieldValue FieldValue::text(QString value)
{
    FieldValue v;
    v.m_kind = Kind::text;
    v.m_text = std::move(value);
    return v;
}

FieldValue FieldValue::integer(qint64 value)
{
    FieldValue v;
    v.m_kind = Kind::integer;
    v.m_integer = value;
    return v;
}

FieldValue FieldValue::real(double value)
{
    FieldValue v;
    v.m_kind = Kind::real;
    v.m_double = value;
    return v;
}

FieldValue FieldValue::boolean(bool value)
{
    FieldValue v;
    v.m_kind = Kind::boolean;
    v.m_bool = value;
    return v;
}

FieldValue FieldValue::timestamp(const QDateTime &date)
{
    FieldValue v;
    v.m_kind = Kind::timestamp;
    // Going through milliseconds since the epoch drops the original time zone, so 12:00 at UTC+2
    // is kept as 10:00 UTC and equals the same instant given in any other zone.
    v.m_time = QDateTime::fromMSecsSinceEpoch(date.toMSecsSinceEpoch(), Qt::UTC);
    return v;
}

FieldValue FieldValue::array(FieldArray values)
{
    FieldValue v;
    v.m_kind = Kind::array;
    v.m_array = std::make_shared<const FieldArray>(std::move(values));
    return v;
}

FieldValue FieldValue::map(FieldMap fields)
{
    FieldValue v;
    v.m_kind = Kind::map;
    v.m_map = std::make_shared<const FieldMap>(std::move(fields));
    return v;
}

FieldValue FieldValue::serverTimestamp()
{
    FieldValue v;
    v.m_kind = Kind::serverTimestamp;
    return v;
}

FieldValue FieldValue::increment(qint64 by)
{
    FieldValue v;
    v.m_kind = Kind::increment;
    v.m_integer = by;
    return v;
}

FieldValue FieldValue::arrayUnion(FieldArray elements)
{
    FieldValue v;
    v.m_kind = Kind::arrayUnion;
    v.m_array = std::make_shared<const FieldArray>(std::move(elements));
    return v;
}

const FieldArray &FieldValue::elements() const
{
    // A static empty list lets kinds without elements still be answered by reference.
    static const FieldArray none;
    return m_array ? *m_array : none;
}

std::optional<QString> FieldValue::textValue() const
{
    return m_kind == Kind::text ? std::optional(m_text) : std::nullopt;
}

std::optional<qint64> FieldValue::integerValue() const
{
    return m_kind == Kind::integer ? std::optional(m_integer) : std::nullopt;
}

std::optional<double> FieldValue::doubleValue() const
{
    return m_kind == Kind::real ? std::optional(m_double) : std::nullopt;
}

std::optional<bool> FieldValue::boolValue() const
{
    return m_kind == Kind::boolean ? std::optional(m_bool) : std::nullopt;
}

std::optional<QDateTime> FieldValue::timestampValue() const
{
    return m_kind == Kind::timestamp ? std::optional(m_time) : std::nullopt;
}

std::optional<FieldArray> FieldValue::arrayValue() const
{
    // Copies the list out; the array factory always sets m_array for this kind.
    return m_kind == Kind::array ? std::optional(*m_array) : std::nullopt;
}

std::optional<FieldMap> FieldValue::mapValue() const
{
    return m_kind == Kind::map ? std::optional(*m_map) : std::nullopt;
}

bool FieldValue::operator==(const FieldValue &other) const
{
    if (m_kind != other.m_kind)
        return false;
    switch (m_kind) {
    case Kind::null:
    case Kind::serverTimestamp:
        return true;
    case Kind::text:
        return m_text == other.m_text;
    case Kind::integer:
    case Kind::increment:
        return m_integer == other.m_integer;
    case Kind::real:
        return m_double == other.m_double;
    case Kind::boolean:
        return m_bool == other.m_bool;
    case Kind::timestamp:
        // Compared as instants, matching how timestamp() stores them.
        return m_time.toMSecsSinceEpoch() == other.m_time.toMSecsSinceEpoch();
    case Kind::array:
    case Kind::arrayUnion:
        // Compared element by element through this same operator; an arrayUnion and an array with
        // the same elements still differ by kind.
        return *m_array == *other.m_array;
    case Kind::map:
        return *m_map == *other.m_map;
    }
    return false;
}
