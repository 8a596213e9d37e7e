/*
 * Checks collection names, document ids, field data and queries before the document store uses
 * them, and builds queries and random document ids. Each rule breach throws from refuse as a
 * HostedServiceError with code invalidArgument, so only the first breach is reported. checkWrite
 * walks the whole field tree through checkMap and checkValue and counts levels as DocumentJson
 * counts them, so data its reader would refuse is never stored. Query's builder methods append
 * filters or replace the order and limit, then return the query for chaining; checkQuery validates
 * the finished query.
 */
#include "WexloBar/platform/store/DocumentStore.h"

#include "WexloBar/platform/store/DocumentJson.h"

#include <QRandomGenerator>
#include <QRegularExpression>

#include <cmath>

namespace {

const QString kDomain = QStringLiteral("DocumentStore");

[[noreturn]] void refuse(const QString &message)
{
    throw HostedServiceError(kDomain, HostedServiceError::Code::invalidArgument, message);
}

bool isReserved(const QString &name)
{
    // At least four characters are needed, so "__" and "___" are not reserved but "__a__" is.
    return name.size() >= 4 && name.startsWith(QLatin1String("__")) && name.endsWith(QLatin1String("__"));
}

// `depth` is the value's level in the stored JSON: a document's fields are level 1.
void checkValue(const FieldValue &value, bool topLevel, int depth);

// Each key is checked before its value, so an invalid name is refused even when its value is fine.
void checkMap(const FieldMap &map, bool topLevel, int depth)
{
    for (auto it = map.begin(); it != map.end(); ++it) {
        if (!DocumentStoreRules::isValidFieldName(it.key()))
            refuse(QStringLiteral("invalid field name \"%1\"").arg(it.key()));
        checkValue(it.value(), topLevel, depth);
    }
}

void checkValue(const FieldValue &value, bool topLevel, int depth)
{
    // What the reader cannot read back is never stored. A timestamp is a map in the JSON, its
    // text one level further down.
    const int deepest = value.kind() == FieldValue::Kind::timestamp ? depth + 1 : depth;
    // For example, a timestamp at level 64 is refused, because its text would sit at level 65.
    if (deepest > DocumentJson::maxDepth)
        refuse(QStringLiteral("a document may nest at most %1 levels deep").arg(DocumentJson::maxDepth));
    switch (value.kind()) {
    case FieldValue::Kind::real:
        if (!std::isfinite(*value.doubleValue()))
            refuse(QStringLiteral("a stored number must be finite"));
        break;
    case FieldValue::Kind::timestamp: {
        const int year = value.timestampValue()->date().year();
        if (year < 1 || year > 9999)
            refuse(QStringLiteral("a timestamp must lie in the years 1 to 9999"));
        break;
    }
    case FieldValue::Kind::array:
        for (const FieldValue &element : value.elements())
            checkValue(element, false, depth + 1);
        break;
    case FieldValue::Kind::map:
        checkMap(*value.mapValue(), false, depth + 1);
        break;
    case FieldValue::Kind::serverTimestamp:
    case FieldValue::Kind::increment:
    case FieldValue::Kind::arrayUnion:
        // These may appear only directly in the written map. An array union's elements are checked
        // as array members one level down.
        if (!topLevel)
            refuse(QStringLiteral("server time, increment and array union may only be top-level fields"));
        // An array union's elements go into the field's array.
        for (const FieldValue &element : value.elements())
            checkValue(element, false, depth + 1);
        break;
    default:
        break;
    }
}

} // namespace

std::optional<DocumentPath> DocumentPath::parse(const QString &path)
{
    const QStringList parts = path.split(QLatin1Char('/'));
    // Only the shape is checked here: exactly one '/' with text on both sides. "a/b/c", "/b" and
    // "a//b" give no value, and checkPath applies the naming rules.
    if (parts.size() != 2 || parts[0].isEmpty() || parts[1].isEmpty())
        return std::nullopt;
    return DocumentPath{parts[0], parts[1]};
}

std::optional<FieldValue> DocumentSnapshot::field(const QString &name) const
{
    const auto it = data.find(name);
    // Only a missing name gives no value; any field that is present is returned as it is stored.
    if (it == data.end())
        return std::nullopt;
    return *it;
}

Query &Query::whereEqualTo(const QString &field, FieldValue value)
{
    m_filters.append({field, Op::equal, std::move(value)});
    return *this;
}

Query &Query::whereGreaterThan(const QString &field, FieldValue value)
{
    m_filters.append({field, Op::greaterThan, std::move(value)});
    return *this;
}

Query &Query::orderBy(const QString &field, Direction direction)
{
    // A second call replaces the first, so a query has at most one order field.
    m_orderField = field;
    m_direction = direction;
    return *this;
}

Query &Query::limit(int count)
{
    m_limit = count;
    return *this;
}

DocumentPath DocumentStore::newDocument(const QString &collection)
{
    return {collection, generateDocumentId()};
}

QString DocumentStore::generateDocumentId()
{
    static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    QString id;
    id.reserve(20);
    // bounded(62) picks among the 62 symbols, excluding the terminator. Twenty picks from the
    // system generator make each id.
    for (int i = 0; i < 20; ++i)
        id.append(QLatin1Char(alphabet[QRandomGenerator::system()->bounded(62)]));
    return id;
}

namespace DocumentStoreRules {

void checkSegment(const QString &segment, const char *what)
{
    if (segment.isEmpty())
        refuse(QStringLiteral("empty %1").arg(QLatin1String(what)));
    if (segment.contains(QLatin1Char('/')))
        refuse(QStringLiteral("a %1 may not contain \"/\"").arg(QLatin1String(what)));
    if (segment == QLatin1String(".") || segment == QLatin1String(".."))
        refuse(QStringLiteral("a %1 may not be \".\" or \"..\"").arg(QLatin1String(what)));
    if (isReserved(segment))
        refuse(QStringLiteral("a %1 may not have the reserved form __name__").arg(QLatin1String(what)));
    // The size is counted in UTF-8 bytes, not in characters.
    if (segment.toUtf8().size() > 1500)
        refuse(QStringLiteral("a %1 may hold at most 1500 bytes").arg(QLatin1String(what)));
}

void checkPath(const DocumentPath &path)
{
    checkSegment(path.collection, "collection name");
    checkSegment(path.documentId, "document id");
    if (path.collection.toUtf8().size() + path.documentId.toUtf8().size() > maxPathBytes)
        refuse(QStringLiteral("a collection name and document id may hold at most %1 bytes together").arg(maxPathBytes));
}

bool isValidFieldName(const QString &name)
{
    // Anchored at the very end: "$" alone would also match before a final line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z_][A-Za-z0-9_]*")));
    // The pattern allows only ASCII, so the 1500-unit limit is also a byte limit. "_a" is valid,
    // "1a" does not match and "__x__" is reserved.
    return name.size() <= 1500 && !isReserved(name) && pattern.match(name).hasMatch();
}

void checkWrite(const FieldMap &data)
{
    // The written map's fields sit at level 1, and only at this level are transforms allowed.
    checkMap(data, true, 1);
}

void checkQuery(const Query &query)
{
    checkSegment(query.collection(), "collection name");
    for (const Query::Filter &filter : query.filters()) {
        if (!isValidFieldName(filter.field))
            refuse(QStringLiteral("invalid field name \"%1\"").arg(filter.field));
        switch (filter.value.kind()) {
        case FieldValue::Kind::text:
        case FieldValue::Kind::integer:
        case FieldValue::Kind::real:
        case FieldValue::Kind::timestamp:
            // This refuses non-finite numbers and timestamps outside the years 1 to 9999, as a
            // write would.
            checkValue(filter.value, false, 1);
            break;
        case FieldValue::Kind::boolean:
        case FieldValue::Kind::null:
            // A Bool or null may be compared for equality only.
            if (filter.op == Query::Op::greaterThan)
                refuse(QStringLiteral("greater-than needs a text, number or timestamp"));
            break;
        default:
            // Arrays, maps and transforms cannot be filter values.
            refuse(QStringLiteral("a filter compares text, numbers, timestamps, Bools or null only"));
        }
    }
    if (query.orderField() && !isValidFieldName(*query.orderField()))
        refuse(QStringLiteral("invalid field name \"%1\"").arg(*query.orderField()));
    // A limit of zero is allowed; only a negative one is refused.
    if (query.limitCount() && *query.limitCount() < 0)
        refuse(QStringLiteral("a limit may not be negative"));
}

} // namespace DocumentStoreRules
