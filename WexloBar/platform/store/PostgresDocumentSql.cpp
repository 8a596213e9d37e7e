#include "WexloBar/platform/store/PostgresDocumentSql.h"

#include "WexloBar/platform/store/DocumentJson.h"

namespace {

const QString kDomain = QStringLiteral("DocumentStore");

[[noreturn]] void refuse(const QString &message)
{
    throw HostedServiceError(kDomain, HostedServiceError::Code::invalidArgument, message);
}

// The server keeps text as UTF-8 and passes parameters as C strings: U+0000 and a lone surrogate
// have no form there, and would come back as other text (or cut it short).
void checkText(const QString &text)
{
    const QStringView view(text);
    for (qsizetype i = 0; i < view.size(); ++i) {
        const QChar c = view.at(i);
        if (c.unicode() == 0)
            refuse(QStringLiteral("the shared store cannot keep the character U+0000"));
        if (c.isHighSurrogate() && i + 1 < view.size() && view.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (c.isSurrogate())
            refuse(QStringLiteral("the shared store cannot keep an unpaired surrogate"));
    }
}

void checkTexts(const FieldValue &value);

void checkTexts(const FieldMap &map)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        checkText(it.key());
        checkTexts(it.value());
    }
}

void checkTexts(const FieldValue &value)
{
    if (const auto text = value.textValue())
        checkText(*text);
    if (const auto map = value.mapValue())
        checkTexts(*map);
    for (const FieldValue &element : value.elements())
        checkTexts(element);
}

class Parameters
{
public:
    // A placeholder for `value`, cast to `type`.
    QByteArray add(const QByteArray &value, const char *type)
    {
        m_values.append(value);
        return "$" + QByteArray::number(m_values.size()) + "::" + type;
    }
    QByteArray addText(const QString &value)
    {
        checkText(value);
        return add(value.toUtf8(), "text");
    }
    QByteArray addNull(const char *type)
    {
        m_values.append(std::nullopt);
        return "$" + QByteArray::number(m_values.size()) + "::" + type;
    }
    QList<std::optional<QByteArray>> take() { return std::move(m_values); }

private:
    QList<std::optional<QByteArray>> m_values;
};

QByteArray jsonb(const FieldValue &value)
{
    return DocumentJson::encodeValue(value, DocumentJson::RealNotation::plainDecimal);
}

// A field of the row's data as a quoted literal: only names DocumentStoreRules accepts get here.
QByteArray field(const QString &name)
{
    if (!DocumentStoreRules::isValidFieldName(name))
        refuse(QStringLiteral("invalid field name \"%1\"").arg(name));
    return "(data -> '" + name.toLatin1() + "')";
}

QByteArray timestampText(const QString &name)
{
    return "(data -> '" + name.toLatin1() + "' ->> '__timestamp__')";
}

// The server may work out a cast before the test of the kind beside it: the cast is only
// reached for a number.
QByteArray number(const QString &name)
{
    const QByteArray value = field(name);
    return "(CASE WHEN jsonb_typeof" + value + " = 'number' THEN " + value + "::numeric END)";
}

// The embedded store's order across kinds, at every level: null, then maps, then numbers and
// Bools (false 0, true 1) by value, then text and timestamps by their text in code point order,
// then arrays; arrays element by element, maps entry by entry in the order of their keys (the
// key, then the value), the shorter first where one begins the other. Each piece takes a jsonb
// expression.
QByteArray isTimestamp(const QByteArray &value)
{
    return "(jsonb_typeof(" + value + " -> '__timestamp__') IS NOT DISTINCT FROM 'string')";
}

QByteArray isArrayOrMap(const QByteArray &value)
{
    return "(jsonb_typeof(" + value + ") = 'array' OR (jsonb_typeof(" + value + ") = 'object' AND NOT " + isTimestamp(value) + "))";
}

QByteArray orderRank(const QByteArray &value)
{
    return "CASE jsonb_typeof(" + value + ") WHEN 'null' THEN 0 WHEN 'object' THEN CASE WHEN " + isTimestamp(value)
        + " THEN 3 ELSE 1 END WHEN 'string' THEN 3 WHEN 'array' THEN 4 ELSE 2 END";
}

// A number or Bool by value; no value for other kinds.
QByteArray orderNumber(const QByteArray &value)
{
    return "CASE jsonb_typeof(" + value + ") WHEN 'number' THEN (" + value + ")::numeric WHEN 'boolean' THEN CASE WHEN " + value
        + " = 'true'::jsonb THEN 1 ELSE 0 END END";
}

// A text's or timestamp's text; no value for other kinds.
QByteArray orderText(const QByteArray &value)
{
    return "CASE WHEN jsonb_typeof(" + value + ") = 'string' THEN " + value + " #>> '{}' WHEN " + isTimestamp(value) + " THEN "
        + value + " ->> '__timestamp__' END";
}

// An array or map as an array of tokens that PostgreSQL compares element by element as the
// order above: each value of the tree in depth-first order, as (1, its key in the map that holds
// it, rank, number, text), and after each array's or map's elements a closing (0, ...) that comes
// before any element, so that of two where one begins the other the shorter comes first. The
// walk orders array elements by position and map entries by key, bytes of UTF-8.
QByteArray orderTokens(const QByteArray &value)
{
    const QByteArray node = "node.v";
    return "(WITH RECURSIVE node(path, entry, v) AS (SELECT ARRAY[]::bytea[], ''::bytea, " + value
        + " UNION ALL SELECT node.path || child.step, child.entry, child.v FROM node CROSS JOIN LATERAL ("
          "SELECT int4send(e.i::int), ''::bytea, e.v FROM jsonb_array_elements(CASE WHEN jsonb_typeof(node.v) = 'array'"
          " THEN node.v ELSE '[]'::jsonb END) WITH ORDINALITY AS e(v, i)"
          " UNION ALL SELECT convert_to(m.key, 'UTF8'), convert_to(m.key, 'UTF8'), m.value FROM jsonb_each(CASE WHEN "
        + isArrayOrMap(node) + " AND jsonb_typeof(node.v) = 'object' THEN node.v ELSE '{}'::jsonb END) AS m"
          ") AS child(step, entry, v))"
          " SELECT array_agg(ROW(token.tag, token.entry, token.rank, token.num, token.txt) ORDER BY token.path) FROM ("
          "SELECT path, 1, entry, " + orderRank(node) + ", COALESCE(" + orderNumber(node) + ", 0), COALESCE(convert_to("
        + orderText(node) + ", 'UTF8'), ''::bytea) FROM node"
          " UNION ALL SELECT path || decode('ff', 'hex'), 0, ''::bytea, 0, 0, ''::bytea FROM node WHERE " + isArrayOrMap(node)
        + ") AS token(path, tag, entry, rank, num, txt))";
}

const QByteArray kCurrent = "@current@";

const QByteArray kLeastInteger = "-9223372036854775808";
const QByteArray kGreatestInteger = "9223372036854775807";

// The held value plus the operand (a bigint), as the embedded store adds: a held number that
// reads back as a double (one with a decimal point, or past the 64-bit range) is added in double
// arithmetic and stays a double; an integer exactly, stopping at the ends of the 64-bit range.
// A float8's text is its shortest exact form, kept with at least one digit after the point.
QByteArray incremented(const QByteArray &held, const QByteArray &by)
{
    const QByteArray isDouble = "(" + held + ")::text LIKE '%.%' OR (" + held + ")::numeric NOT BETWEEN " + kLeastInteger
        + " AND " + kGreatestInteger;
    const QByteArray doubleSum = "to_jsonb(((" + held + ")::float8 + " + by + "::float8)::text::numeric + 0.0)";
    const QByteArray integerSum = "to_jsonb(LEAST(GREATEST((" + held + ")::numeric + " + by + ", " + kLeastInteger + "), "
        + kGreatestInteger + "))";
    return "CASE WHEN jsonb_typeof(" + held + ") = 'number' THEN CASE WHEN " + isDouble + " THEN " + doubleSum + " ELSE "
        + integerSum + " END ELSE to_jsonb(" + by + ") END";
}

// The document `data` makes of the one held (kCurrent, a jsonb object): the given top-level
// fields replace the held ones, each transform worked out from the held value of its field.
QByteArray resolved(const FieldMap &data, Parameters &parameters)
{
    FieldMap plain;
    QByteArray transforms;
    for (auto it = data.begin(); it != data.end(); ++it) {
        const FieldValue &value = it.value();
        if (!value.isTransform()) {
            plain.insert(it.key(), value);
            continue;
        }
        const QByteArray key = parameters.addText(it.key());
        const QByteArray held = "(" + kCurrent + " -> " + key + ")";
        QByteArray expression;
        switch (value.kind()) {
        case FieldValue::Kind::serverTimestamp:
            expression = "jsonb_build_object('__timestamp__',"
                         " to_char(now() AT TIME ZONE 'UTC', 'YYYY-MM-DD\"T\"HH24:MI:SS.MS\"Z\"'))";
            break;
        case FieldValue::Kind::increment:
            expression = incremented(held, parameters.add(QByteArray::number(value.incrementBy()), "bigint"));
            break;
        default: { // array union: the held array, then each new element not yet in it, in order
            const QByteArray added = parameters.add(jsonb(FieldValue::array(value.elements())), "jsonb");
            const QByteArray base = "(CASE WHEN jsonb_typeof(" + held + ") = 'array' THEN " + held + " ELSE '[]'::jsonb END)";
            expression = base + " || COALESCE((SELECT jsonb_agg(n.e ORDER BY n.i) FROM jsonb_array_elements(" + added
                + ") WITH ORDINALITY AS n(e, i)"
                  " WHERE NOT EXISTS (SELECT 1 FROM jsonb_array_elements(" + base + ") AS o(e) WHERE o.e::text = n.e::text)"
                  " AND NOT EXISTS (SELECT 1 FROM jsonb_array_elements(" + added
                + ") WITH ORDINALITY AS b(e, i) WHERE b.i < n.i AND b.e::text = n.e::text)), '[]'::jsonb)";
            break;
        }
        }
        transforms += " || jsonb_build_object(" + key + ", " + expression + ")";
    }
    return "(" + kCurrent + " || " + parameters.add(DocumentJson::encode(plain, DocumentJson::RealNotation::plainDecimal), "jsonb")
        + transforms + ")";
}

QByteArray withCurrent(QByteArray expression, const QByteArray &current)
{
    return expression.replace(kCurrent, current);
}

} // namespace

namespace PostgresDocumentSql {

void checkWrite(const DocumentPath &path, const FieldMap &data)
{
    checkText(path.collection);
    checkText(path.documentId);
    checkTexts(data);
}

namespace {

// `guard` holds where the write is proposed, `lockedGuard` again once the row it meets is
// locked; `prefix` names what they read; the result's last value is `guard` as it held.
Statement guardedWrite(const FieldMap &data, WriteKind kind, Parameters &parameters, const QByteArray &prefix,
                       const QByteArray &guard, const QByteArray &lockedGuard, const QByteArray &collection, const QByteArray &id)
{
    const QByteArray document = resolved(data, parameters);
    const QByteArray exists = "EXISTS (SELECT 1 FROM documents WHERE collection = " + collection + " AND id = " + id + ")";
    QByteArray upsert;
    switch (kind) {
    case WriteKind::replace:
        upsert = "INSERT INTO documents AS d (collection, id, data) SELECT " + collection + ", " + id + ", "
            + withCurrent(document, "'{}'::jsonb") + " WHERE " + guard
            + " ON CONFLICT (collection, id) DO UPDATE SET data = excluded.data WHERE " + lockedGuard;
        break;
    case WriteKind::merge:
        // A held row that is not a document is left as it is, and the count says so.
        upsert = "INSERT INTO documents AS d (collection, id, data) SELECT " + collection + ", " + id + ", "
            + withCurrent(document, "'{}'::jsonb") + " WHERE " + guard + " ON CONFLICT (collection, id) DO UPDATE SET data = "
            + withCurrent(document, "d.data") + " WHERE jsonb_typeof(d.data) = 'object' AND " + lockedGuard;
        break;
    case WriteKind::update:
        // Proposed only for a row that is there, so that it always meets it and changes it under
        // the row's lock, with the guard tested after any wait for that lock.
        upsert = "INSERT INTO documents AS d (collection, id, data) SELECT " + collection + ", " + id + ", "
            + withCurrent(document, "'{}'::jsonb") + " WHERE " + guard + " AND " + exists
            + " ON CONFLICT (collection, id) DO UPDATE SET data = " + withCurrent(document, "d.data")
            + " WHERE jsonb_typeof(d.data) = 'object' AND " + lockedGuard;
        break;
    }
    const QByteArray sql = "WITH " + prefix + "changed AS (" + upsert + " RETURNING 1) SELECT (SELECT count(*) FROM changed), " + exists
        + ", " + guard;
    return {sql, parameters.take()};
}

} // namespace

Statement write(const DocumentPath &path, const FieldMap &data, WriteKind kind, Deadline deadline)
{
    checkTexts(data);
    Parameters parameters;
    const QByteArray collection = parameters.addText(path.collection);
    const QByteArray id = parameters.addText(path.documentId);
    // Tested where the write is proposed and again once the row it meets is locked (a lock wait
    // may outlast the caller): past the deadline the write does nothing.
    const QByteArray inTime = "(extract(epoch FROM clock_timestamp()) * 1000 <= LEAST("
        + parameters.add(QByteArray::number(deadline.serverMs), "numeric") + ", extract(epoch FROM statement_timestamp()) * 1000 + "
        + parameters.add(QByteArray::number(deadline.leftMs), "numeric") + "))";
    return guardedWrite(data, kind, parameters, {}, inTime, inTime, collection, id);
}

Statement write(const DocumentPath &path, const FieldMap &data, WriteKind kind, const Sequence &sequence)
{
    checkTexts(data);
    Parameters parameters;
    const QByteArray collection = parameters.addText(path.collection);
    const QByteArray id = parameters.addText(path.documentId);
    const QByteArray writer = parameters.addText(sequence.writer);
    const QByteArray number = parameters.add(QByteArray::number(sequence.number), "bigint");
    // The writer's row is locked by the first of two deliveries of one write (the first may
    // still run on a session given up for silent): the second waits, then finds it applied.
    const QByteArray applied = "applied AS (INSERT INTO documents AS w (collection, id, data) VALUES ('"
        + QByteArray(kWritersCollection) + "', " + writer + ", jsonb_build_object('applied', " + number
        + ")) ON CONFLICT (collection, id) DO UPDATE SET data = excluded.data WHERE CASE WHEN jsonb_typeof(w.data -> 'applied') = "
          "'number' THEN (w.data -> 'applied')::numeric ELSE -1 END < " + number + " RETURNING 1), ";
    // Proposed only when new, so that the row it meets needs no second test.
    return guardedWrite(data, kind, parameters, applied, "EXISTS (SELECT 1 FROM applied)", "true", collection, id);
}

Statement get(const DocumentPath &path)
{
    Parameters parameters;
    const QByteArray collection = parameters.addText(path.collection);
    const QByteArray id = parameters.addText(path.documentId);
    return {"SELECT data FROM documents WHERE collection = " + collection + " AND id = " + id, parameters.take()};
}

Statement query(const Query &query)
{
    Parameters parameters;
    QByteArray sql = "SELECT id, data FROM documents WHERE collection = " + parameters.addText(query.collection());
    // Each filter holds only for a value of its own kind, as in the embedded store.
    enum class Kind { any, text, number, timestamp };
    Kind orderKind = Kind::any;
    for (const Query::Filter &filter : query.filters()) {
        const QByteArray op = filter.op == Query::Op::equal ? " = " : " > ";
        const QByteArray value = field(filter.field);
        Kind kind = Kind::any;
        switch (filter.value.kind()) {
        case FieldValue::Kind::text:
            sql += " AND jsonb_typeof" + value + " = 'string' AND (data ->> '" + filter.field.toLatin1() + "') COLLATE \"C\"" + op
                + parameters.addText(*filter.value.textValue());
            kind = Kind::text;
            break;
        case FieldValue::Kind::integer:
        case FieldValue::Kind::real:
            sql += " AND " + number(filter.field) + op + parameters.add(jsonb(filter.value), "numeric");
            kind = Kind::number;
            break;
        case FieldValue::Kind::timestamp:
            sql += " AND jsonb_typeof(data -> '" + filter.field.toLatin1() + "' -> '__timestamp__') = 'string' AND "
                + timestampText(filter.field) + " COLLATE \"C\"" + op
                + parameters.addText(DocumentJson::timestampText(*filter.value.timestampValue()));
            kind = Kind::timestamp;
            break;
        case FieldValue::Kind::boolean:
            sql += " AND " + value + " = " + parameters.add(jsonb(filter.value), "jsonb");
            break;
        default: // null
            sql += " AND jsonb_typeof" + value + " = 'null'";
            break;
        }
        if (query.orderField() && filter.field == *query.orderField() && kind != Kind::any)
            orderKind = kind;
    }

    const QByteArray direction = query.direction() == Query::Direction::descending ? " DESC" : " ASC";
    const QByteArray byId = "id COLLATE \"C\"" + direction;
    if (const auto &order = query.orderField()) {
        const QByteArray value = field(*order);
        // A filter on the ordered field leaves values of one kind: they are ordered as such, which
        // an index on that expression can hand over in order.
        switch (orderKind) {
        case Kind::timestamp:
            sql += " ORDER BY " + timestampText(*order) + " COLLATE \"C\"" + direction + ", " + byId;
            break;
        case Kind::text:
            sql += " ORDER BY (data ->> '" + order->toLatin1() + "') COLLATE \"C\"" + direction + ", " + byId;
            break;
        case Kind::number:
            sql += " ORDER BY " + number(*order) + direction + ", " + byId;
            break;
        case Kind::any:
            sql += " AND " + value + " IS NOT NULL ORDER BY " + orderRank(value) + direction + ", " + orderNumber(value) + direction
                + ", (" + orderText(value) + ") COLLATE \"C\"" + direction + ", CASE WHEN " + isArrayOrMap(value) + " THEN "
                + orderTokens(value) + " END" + direction + ", " + byId;
            break;
        }
    } else {
        sql += " ORDER BY id COLLATE \"C\" ASC";
    }
    if (const auto &limit = query.limitCount())
        sql += " LIMIT " + parameters.add(QByteArray::number(*limit), "bigint");
    return {sql, parameters.take()};
}

QByteArray schemaCheck()
{
    return "SELECT to_regclass('documents') IS NOT NULL, to_regclass('documents_by_timestamp') IS NOT NULL";
}

} // namespace PostgresDocumentSql
