#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>

#include <memory>
#include <optional>

class FieldValue;
using FieldMap = QMap<QString, FieldValue>;
using FieldArray = QList<FieldValue>;

// One typed value of a stored document: text, integer, double, Bool, timestamp, array, map or
// null. Three further kinds exist only in writes and are resolved by the store: its own time
// of the write, an integer increment of the stored value, and a union into a stored array.
class FieldValue
{
public:
    enum class Kind { null, text, integer, real, boolean, timestamp, array, map, serverTimestamp, increment, arrayUnion };

    FieldValue() = default; // null

    static FieldValue text(QString value);
    static FieldValue integer(qint64 value);
    static FieldValue real(double value);
    static FieldValue boolean(bool value);
    // Kept to the millisecond, in UTC.
    static FieldValue timestamp(const QDateTime &date);
    static FieldValue array(FieldArray values);
    static FieldValue map(FieldMap fields);

    static FieldValue serverTimestamp();
    static FieldValue increment(qint64 by);
    // Adds each element not already present, in order.
    static FieldValue arrayUnion(FieldArray elements);

    Kind kind() const { return m_kind; }
    bool isNull() const { return m_kind == Kind::null; }
    // True for the three kinds the store resolves at write time.
    bool isTransform() const { return m_kind == Kind::serverTimestamp || m_kind == Kind::increment || m_kind == Kind::arrayUnion; }

    // Each reader gives a value only for its own kind.
    std::optional<QString> textValue() const;
    std::optional<qint64> integerValue() const;
    std::optional<double> doubleValue() const;
    std::optional<bool> boolValue() const;
    std::optional<QDateTime> timestampValue() const;
    std::optional<FieldArray> arrayValue() const;
    std::optional<FieldMap> mapValue() const;
    // The operand of an increment.
    qint64 incrementBy() const { return m_integer; }
    // The elements of an array or an array union (empty for other kinds).
    const FieldArray &elements() const;

    bool operator==(const FieldValue &other) const;

private:
    Kind m_kind = Kind::null;
    QString m_text;
    qint64 m_integer = 0;
    double m_double = 0;
    bool m_bool = false;
    QDateTime m_time;
    // Held by pointer: the containers' element type is this very class, which is incomplete
    // here, and Qt's containers must see a complete type to copy it correctly.
    std::shared_ptr<const FieldArray> m_array;
    std::shared_ptr<const FieldMap> m_map;
};
