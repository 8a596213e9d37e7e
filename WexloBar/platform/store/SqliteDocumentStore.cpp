#include "WexloBar/platform/store/SqliteDocumentStore.h"

#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/store/DocumentJson.h"
#include "WexloBar/platform/Tasks.h"

#include <QDebug>
#include <QFile>
#include <QFuture>
#include <QSet>
#include <QThreadPool>

#include <QCoroFuture>

#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <compare>
#include <functional>
#include <limits>
#include <variant>

namespace {

const QString kDomain = QStringLiteral("DocumentStore");

struct Failure {
    HostedServiceError::Code code;
    QString message;
    bool fileUnusable = false; // the file cannot be opened or is not a database
};

template <typename T>
struct Outcome {
    std::optional<Failure> failure;
    T value{};
};

using BindValue = SqliteDocumentSql::Value;

// An integer increment past either end of the 64-bit range stops at that end.
qint64 saturatingSum(qint64 a, qint64 b)
{
    qint64 sum = 0;
    if (__builtin_add_overflow(a, b, &sum))
        return b > 0 ? std::numeric_limits<qint64>::max() : std::numeric_limits<qint64>::min();
    return sum;
}

// Applies increments, array unions and server time to `base`'s values.
FieldValue resolve(const FieldValue &value, const std::optional<FieldValue> &current, const QDateTime &serverNow)
{
    switch (value.kind()) {
    case FieldValue::Kind::serverTimestamp:
        return FieldValue::timestamp(serverNow);
    case FieldValue::Kind::increment:
        if (current && current->integerValue())
            return FieldValue::integer(saturatingSum(*current->integerValue(), value.incrementBy()));
        // With a double on either side the sum is a double's, as the shared store's.
        if (current && current->doubleValue())
            return FieldValue::real(*current->doubleValue() + double(value.incrementBy()));
        return FieldValue::integer(value.incrementBy());
    case FieldValue::Kind::arrayUnion: {
        FieldArray result;
        if (current && current->kind() == FieldValue::Kind::array)
            result = current->elements();
        for (const FieldValue &element : value.elements()) {
            if (!result.contains(element))
                result.append(element);
        }
        return FieldValue::array(result);
    }
    default:
        return value;
    }
}

// The order of values that a query's order by gives, at every level: null, then maps, then
// numbers and Bools (false 0, true 1) by value, then text and timestamps by their text in code
// point order, then arrays. Arrays compare element by element and maps entry by entry in the
// order of their keys (the key, then the value); of two where one begins the other, the shorter
// comes first. The shared store's statement gives the same order.
int rankOf(const FieldValue &value)
{
    switch (value.kind()) {
    case FieldValue::Kind::map: return 1;
    case FieldValue::Kind::integer:
    case FieldValue::Kind::real:
    case FieldValue::Kind::boolean: return 2;
    case FieldValue::Kind::text:
    case FieldValue::Kind::timestamp: return 3;
    case FieldValue::Kind::array: return 4;
    default: return 0; // null
    }
}

// An integer and a double by their exact values.
std::weak_ordering compareExactly(qint64 integer, double real)
{
    constexpr double twoTo63 = 9223372036854775808.0;
    if (real >= twoTo63)
        return std::weak_ordering::less;
    if (real < -twoTo63)
        return std::weak_ordering::greater;
    const double whole = std::floor(real); // within the 64-bit range here
    if (const auto order = integer <=> qint64(whole); order != 0)
        return order;
    return whole < real ? std::weak_ordering::less : std::weak_ordering::equivalent;
}

// Stored doubles are finite: no two are unordered.
std::weak_ordering compareDoubles(double a, double b)
{
    if (a < b)
        return std::weak_ordering::less;
    if (a > b)
        return std::weak_ordering::greater;
    return std::weak_ordering::equivalent;
}

std::weak_ordering compareNumbers(const FieldValue &a, const FieldValue &b)
{
    using Number = std::variant<qint64, double>;
    auto numberOf = [](const FieldValue &value) -> Number {
        if (const auto integer = value.integerValue())
            return *integer;
        if (const auto flag = value.boolValue())
            return qint64(*flag);
        return *value.doubleValue();
    };
    const Number x = numberOf(a);
    const Number y = numberOf(b);
    if (std::holds_alternative<qint64>(x) && std::holds_alternative<qint64>(y))
        return std::get<qint64>(x) <=> std::get<qint64>(y);
    if (std::holds_alternative<double>(x) && std::holds_alternative<double>(y))
        return compareDoubles(std::get<double>(x), std::get<double>(y));
    if (std::holds_alternative<qint64>(x))
        return compareExactly(std::get<qint64>(x), std::get<double>(y));
    return 0 <=> compareExactly(std::get<qint64>(y), std::get<double>(x));
}

// UTF-8 bytes compare in code point order.
std::weak_ordering compareBytes(const QByteArray &a, const QByteArray &b)
{
    return std::lexicographical_compare_three_way(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<unsigned char>(x) <=> static_cast<unsigned char>(y);
    });
}

QByteArray sortText(const FieldValue &value)
{
    if (const auto time = value.timestampValue())
        return DocumentJson::timestampText(*time).toUtf8();
    return value.textValue()->toUtf8();
}

std::weak_ordering compareValues(const FieldValue &a, const FieldValue &b);

std::weak_ordering compareMaps(const FieldMap &a, const FieldMap &b)
{
    // Field names are ASCII, in which the map's own order is code point order.
    auto x = a.begin();
    auto y = b.begin();
    for (; x != a.end() && y != b.end(); ++x, ++y) {
        if (const auto order = compareBytes(x.key().toUtf8(), y.key().toUtf8()); order != 0)
            return order;
        if (const auto order = compareValues(x.value(), y.value()); order != 0)
            return order;
    }
    return (x != a.end()) <=> (y != b.end());
}

std::weak_ordering compareValues(const FieldValue &a, const FieldValue &b)
{
    if (const auto order = rankOf(a) <=> rankOf(b); order != 0)
        return order;
    switch (rankOf(a)) {
    case 1:
        return compareMaps(*a.mapValue(), *b.mapValue());
    case 2:
        return compareNumbers(a, b);
    case 3:
        return compareBytes(sortText(a), sortText(b));
    case 4:
        return std::lexicographical_compare_three_way(a.elements().begin(), a.elements().end(), b.elements().begin(),
                                                      b.elements().end(), compareValues);
    default:
        return std::weak_ordering::equivalent;
    }
}

// The collation of SqliteDocumentSql::orderCollation, over the JSON text of two arrays or maps.
// Text a hand edit left unreadable comes before every value, by its bytes.
int compareJson(void *, int lengthA, const void *a, int lengthB, const void *b)
{
    const QByteArray textA = QByteArray::fromRawData(static_cast<const char *>(a), lengthA);
    const QByteArray textB = QByteArray::fromRawData(static_cast<const char *>(b), lengthB);
    const auto valueA = DocumentJson::decodeValue(textA);
    const auto valueB = DocumentJson::decodeValue(textB);
    std::weak_ordering order = std::weak_ordering::equivalent;
    if (valueA && valueB)
        order = compareValues(*valueA, *valueB);
    else if (const auto readable = valueA.has_value() <=> valueB.has_value(); readable != 0)
        order = readable;
    else
        order = compareBytes(textA, textB);
    return order < 0 ? -1 : order > 0 ? 1 : 0;
}

} // namespace

struct SqliteDocumentStore::ReportState {
    QSet<QString> printed;
};

struct SqliteDocumentStore::Connection {
    explicit Connection(QString path) : filePath(std::move(path)) {}
    ~Connection()
    {
        if (db)
            sqlite3_close(db);
    }

    QString filePath;
    sqlite3 *db = nullptr;

    Failure failureFromSqlite(int code, const QString &what) const
    {
        const QString message = QStringLiteral("%1 %2: %3").arg(what, filePath, QString::fromUtf8(db ? sqlite3_errmsg(db) : sqlite3_errstr(code)));
        switch (code & 0xff) {
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
            return {HostedServiceError::Code::dataLoss, message, true};
        case SQLITE_CANTOPEN:
            return {HostedServiceError::Code::unavailable, message, true};
        default:
            return {HostedServiceError::Code::unavailable, message, false};
        }
    }

    // Opens the file on first use, and again on a later call when it failed before (the user
    // may have repaired it meanwhile).
    std::optional<Failure> ensureOpen()
    {
        if (db)
            return std::nullopt;
        const bool existed = QFile::exists(filePath);
        int rc = sqlite3_open_v2(filePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc == SQLITE_OK) {
            sqlite3_busy_timeout(db, 5000);
            rc = sqlite3_create_collation_v2(db, SqliteDocumentSql::orderCollation, SQLITE_UTF8, nullptr, compareJson, nullptr);
        }
        if (rc == SQLITE_OK) {
            rc = sqlite3_exec(db,
                              "CREATE TABLE IF NOT EXISTS documents ("
                              " collection TEXT NOT NULL,"
                              " id TEXT NOT NULL,"
                              " data TEXT NOT NULL CHECK (json_valid(data)),"
                              " PRIMARY KEY (collection, id))",
                              nullptr, nullptr, nullptr);
        }
        if (rc != SQLITE_OK) {
            Failure failure = failureFromSqlite(rc, QStringLiteral("cannot open"));
            failure.fileUnusable = true;
            sqlite3_close(db);
            db = nullptr;
            return failure;
        }
        if (!existed)
            QFile::setPermissions(filePath, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // With the default rollback journal every write pays several disk syncs (milliseconds
        // each), slower than a refresh can ask for them, and the waiting calls pile up in memory.
        // A write-ahead log commits without a sync and stays safe against a crash; a power cut
        // may lose the latest writes, never the file. Where the file system cannot keep a
        // write-ahead log the journal stays as it was.
        sqlite3_exec(db, "PRAGMA journal_mode = WAL", nullptr, nullptr, nullptr);
        sqlite3_exec(db, "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
        // The history and the stack-health score ask for one collection's documents newer than a
        // time, newest first: this index hands them over in that order and reads nothing older.
        // A file made before it gets it here, once. Without it (a file that may not be written)
        // the same queries still answer, only slower.
        sqlite3_exec(db,
                     "CREATE INDEX IF NOT EXISTS documents_by_timestamp ON documents"
                     " (collection, json_extract(data, '$.timestamp.__timestamp__'), id)",
                     nullptr, nullptr, nullptr);
        return std::nullopt;
    }

    struct Statement {
        sqlite3_stmt *handle = nullptr;
        ~Statement() { sqlite3_finalize(handle); }
    };

    int prepare(Statement &statement, const QByteArray &sql, const QList<BindValue> &values)
    {
        int rc = sqlite3_prepare_v2(db, sql.constData(), int(sql.size()), &statement.handle, nullptr);
        if (rc != SQLITE_OK)
            return rc;
        for (int i = 0; i < values.size(); ++i) {
            const BindValue &value = values[i];
            if (const auto *text = std::get_if<QString>(&value)) {
                const QByteArray utf8 = text->toUtf8();
                rc = sqlite3_bind_text(statement.handle, i + 1, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
            } else if (const auto *integer = std::get_if<qint64>(&value)) {
                rc = sqlite3_bind_int64(statement.handle, i + 1, *integer);
            } else {
                rc = sqlite3_bind_double(statement.handle, i + 1, std::get<double>(value));
            }
            if (rc != SQLITE_OK)
                return rc;
        }
        return SQLITE_OK;
    }

    static QByteArray columnBytes(sqlite3_stmt *statement, int column)
    {
        const auto *data = static_cast<const char *>(sqlite3_column_blob(statement, column));
        return QByteArray(data, sqlite3_column_bytes(statement, column));
    }

    // The stored fields of one document: no value when it is missing.
    std::variant<std::optional<FieldMap>, Failure> readDocument(const DocumentPath &path)
    {
        Statement statement;
        int rc = prepare(statement, "SELECT data FROM documents WHERE collection = ? AND id = ?",
                         {path.collection, path.documentId});
        if (rc != SQLITE_OK)
            return failureFromSqlite(rc, QStringLiteral("cannot read"));
        rc = sqlite3_step(statement.handle);
        if (rc == SQLITE_DONE)
            return std::optional<FieldMap>();
        if (rc != SQLITE_ROW)
            return failureFromSqlite(rc, QStringLiteral("cannot read"));
        auto fields = DocumentJson::decode(columnBytes(statement.handle, 0));
        if (!fields)
            return Failure{HostedServiceError::Code::dataLoss,
                           QStringLiteral("the stored document %1 cannot be read").arg(path.toString())};
        return fields;
    }

    Outcome<bool> write(const DocumentPath &path, const FieldMap &data, int kind, const QDateTime &serverNow)
    {
        if (auto failure = ensureOpen())
            return {failure};
        int rc = sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return {failureFromSqlite(rc, QStringLiteral("cannot write"))};
        auto rollback = [this](Failure failure) {
            sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
            return Outcome<bool>{std::move(failure)};
        };

        std::optional<FieldMap> current;
        auto existing = readDocument(path);
        if (auto *failure = std::get_if<Failure>(&existing)) {
            // A replace does not need the old content.
            if (kind != int(WriteKind::replace) || failure->fileUnusable)
                return rollback(*failure);
        } else {
            current = std::get<std::optional<FieldMap>>(existing);
        }
        if (kind == int(WriteKind::update) && !current)
            return rollback({HostedServiceError::Code::notFound, QStringLiteral("no document to update at %1").arg(path.toString())});

        FieldMap result;
        if (kind != int(WriteKind::replace) && current)
            result = *current;
        for (auto it = data.begin(); it != data.end(); ++it) {
            std::optional<FieldValue> oldValue;
            if (result.contains(it.key()))
                oldValue = result.value(it.key());
            FieldValue resolved = resolve(it.value(), oldValue, serverNow);
            result.insert(it.key(), resolved);
        }

        Statement statement;
        rc = prepare(statement,
                     "INSERT INTO documents (collection, id, data) VALUES (?, ?, ?)"
                     " ON CONFLICT (collection, id) DO UPDATE SET data = excluded.data",
                     {path.collection, path.documentId, QString::fromUtf8(DocumentJson::encode(result))});
        if (rc == SQLITE_OK)
            rc = sqlite3_step(statement.handle);
        if (rc != SQLITE_DONE)
            return rollback(failureFromSqlite(rc, QStringLiteral("cannot write")));
        rc = sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            return rollback(failureFromSqlite(rc, QStringLiteral("cannot write")));
        return {std::nullopt, true};
    }

    Outcome<DocumentSnapshot> get(const DocumentPath &path)
    {
        if (auto failure = ensureOpen())
            return {failure};
        auto existing = readDocument(path);
        if (auto *failure = std::get_if<Failure>(&existing))
            return {*failure};
        const auto &fields = std::get<std::optional<FieldMap>>(existing);
        return {std::nullopt, DocumentSnapshot{path.documentId, fields.has_value(), fields.value_or(FieldMap{})}};
    }

    Outcome<QList<DocumentSnapshot>> query(const SqliteDocumentSql::Statement &sql)
    {
        if (auto failure = ensureOpen())
            return {failure};
        Statement statement;
        int rc = prepare(statement, sql.sql, sql.values);
        if (rc != SQLITE_OK)
            return {failureFromSqlite(rc, QStringLiteral("cannot query"))};
        QList<DocumentSnapshot> documents;
        while ((rc = sqlite3_step(statement.handle)) == SQLITE_ROW) {
            auto fields = DocumentJson::decode(columnBytes(statement.handle, 1));
            if (!fields)
                continue; // a row edited by hand into something unreadable is left out, not removed
            documents.append({QString::fromUtf8(columnBytes(statement.handle, 0)), true, *fields});
        }
        if (rc != SQLITE_DONE)
            return {failureFromSqlite(rc, QStringLiteral("cannot query"))};
        return {std::nullopt, documents};
    }
};

namespace {

// A field's name for a JSON path literal: only names DocumentStoreRules accepts get here, none
// of which can end the literal.
QByteArray checkedName(const QString &field)
{
    if (!DocumentStoreRules::isValidFieldName(field))
        throw HostedServiceError(kDomain, HostedServiceError::Code::invalidArgument,
                                 QStringLiteral("invalid field name \"%1\"").arg(field));
    return field.toLatin1();
}

QByteArray pathOf(const QString &field)
{
    return "'$." + checkedName(field) + "'";
}

// The path of a timestamp's text, as the index has it.
QByteArray timestampPathOf(const QString &field)
{
    return "'$." + checkedName(field) + "." + DocumentJson::timestampKey + "'";
}

} // namespace

namespace SqliteDocumentSql {

Statement query(const Query &query)
{
    QByteArray sql = "SELECT id, data FROM documents WHERE collection = ?";
    QList<Value> values{query.collection()};
    // Each filter holds only for a value of its own kind.
    enum class Kind { any, text, number, timestamp };
    Kind orderKind = Kind::any;
    for (const Query::Filter &filter : query.filters()) {
        const QByteArray op = filter.op == Query::Op::equal ? " = ?" : " > ?";
        const QByteArray path = pathOf(filter.field);
        Kind kind = Kind::any;
        switch (filter.value.kind()) {
        case FieldValue::Kind::text:
            sql += " AND json_type(data, " + path + ") = 'text' AND json_extract(data, " + path + ")" + op;
            values << *filter.value.textValue();
            kind = Kind::text;
            break;
        case FieldValue::Kind::integer:
            sql += " AND json_type(data, " + path + ") IN ('integer', 'real') AND json_extract(data, " + path + ")" + op;
            values << *filter.value.integerValue();
            kind = Kind::number;
            break;
        case FieldValue::Kind::real:
            sql += " AND json_type(data, " + path + ") IN ('integer', 'real') AND json_extract(data, " + path + ")" + op;
            values << *filter.value.doubleValue();
            kind = Kind::number;
            break;
        case FieldValue::Kind::timestamp: {
            const QByteArray timestampPath = timestampPathOf(filter.field);
            sql += " AND json_type(data, " + timestampPath + ") = 'text' AND json_extract(data, " + timestampPath + ")" + op;
            values << DocumentJson::timestampText(*filter.value.timestampValue());
            kind = Kind::timestamp;
            break;
        }
        case FieldValue::Kind::boolean:
            sql += " AND json_type(data, " + path + ") = ?";
            values << QString::fromLatin1(*filter.value.boolValue() ? "true" : "false");
            break;
        default: // null
            sql += " AND json_type(data, " + path + ") = 'null'";
            break;
        }
        if (query.orderField() && filter.field == *query.orderField() && kind != Kind::any)
            orderKind = kind;
    }

    const QByteArray direction = query.direction() == Query::Direction::descending ? " DESC" : " ASC";
    const QByteArray byId = "id" + direction;
    if (const auto &order = query.orderField()) {
        const QByteArray path = pathOf(*order);
        const QByteArray timestampPath = timestampPathOf(*order);
        // A filter on the ordered field leaves values of one kind: they are ordered as such, in
        // the very expression of the index, so that it can hand them over in order.
        switch (orderKind) {
        case Kind::timestamp:
            sql += " ORDER BY json_extract(data, " + timestampPath + ")" + direction + ", " + byId;
            break;
        case Kind::text:
        case Kind::number:
            sql += " ORDER BY json_extract(data, " + path + ")" + direction + ", " + byId;
            break;
        case Kind::any: {
            // The order across kinds (compareValues): the kind's rank, then a number, text or
            // timestamp by its value, then an array or map by the collation. For a map, which
            // has no timestamp text, the test is false and not null: with "=" no map reached the
            // collation, and all maps tied.
            const QByteArray type = "json_type(data, " + path + ")";
            const QByteArray isTimestamp = "json_type(data, " + timestampPath + ") IS 'text'";
            sql += " AND " + type + " IS NOT NULL ORDER BY CASE " + type + " WHEN 'null' THEN 0 WHEN 'object' THEN CASE WHEN "
                + isTimestamp + " THEN 3 ELSE 1 END WHEN 'text' THEN 3 WHEN 'array' THEN 4 ELSE 2 END" + direction
                + ", CASE " + type + " WHEN 'object' THEN CASE WHEN " + isTimestamp + " THEN json_extract(data, " + timestampPath
                + ") END WHEN 'array' THEN NULL ELSE json_extract(data, " + path + ") END" + direction
                + ", CASE WHEN " + type + " = 'array' OR (" + type + " = 'object' AND NOT " + isTimestamp
                + ") THEN json_extract(data, " + path + ") END COLLATE " + orderCollation + direction + ", " + byId;
            break;
        }
        }
    } else {
        sql += " ORDER BY id ASC";
    }
    sql += " LIMIT ?";
    values << qint64(query.limitCount().value_or(-1));
    return {sql, values};
}

} // namespace SqliteDocumentSql

namespace {

template <typename T>
QFuture<Outcome<T>> submit(QThreadPool &pool, std::shared_ptr<SqliteDocumentStore::Connection> connection,
                           std::function<Outcome<T>(SqliteDocumentStore::Connection &)> job)
{
    return runOnPool(pool, [connection = std::move(connection), job = std::move(job)] { return job(*connection); });
}

template <typename T>
T valueOrThrow(Outcome<T> outcome, const std::shared_ptr<SqliteDocumentStore::ReportState> &report)
{
    if (!outcome.failure)
        return std::move(outcome.value);
    const Failure &failure = *outcome.failure;
    if (failure.fileUnusable && !report->printed.contains(failure.message)) {
        report->printed.insert(failure.message);
        qWarning().noquote() << "[DocumentStore]" << failure.message
                             << "- the file is left as it is; store calls fail until it is repaired or moved away";
    }
    throw HostedServiceError(kDomain, failure.code, failure.message);
}

} // namespace

SqliteDocumentStore::SqliteDocumentStore(QString filePath)
    : m_filePath(std::move(filePath)),
      m_connection(std::make_shared<Connection>(m_filePath)),
      m_report(std::make_shared<ReportState>()),
      m_pool(std::make_unique<QThreadPool>())
{
    // One thread: the connection is used by one call at a time, in the order of the calls.
    m_pool->setMaxThreadCount(1);
}

SqliteDocumentStore::~SqliteDocumentStore()
{
    m_pool->waitForDone();
}

QCoro::Task<> SqliteDocumentStore::setData(DocumentPath path, FieldMap data, SetMode mode, WriteDelivery)
{
    return write(std::move(path), std::move(data), mode == SetMode::merge ? WriteKind::merge : WriteKind::replace);
}

QCoro::Task<> SqliteDocumentStore::updateData(DocumentPath path, FieldMap data, WriteDelivery)
{
    return write(std::move(path), std::move(data), WriteKind::update);
}

QCoro::Task<> SqliteDocumentStore::write(DocumentPath path, FieldMap data, WriteKind kind)
{
    DocumentStoreRules::checkPath(path);
    DocumentStoreRules::checkWrite(data);
    const QDateTime serverNow = Clock::current().now();
    auto report = m_report; // the store itself may be gone when the call resumes
    // Named first: GCC 12 may destroy a lambda with captures twice when it is written inside
    // a co_await operand.
    auto future = submit<bool>(*m_pool, m_connection, [path, data, kind, serverNow](Connection &connection) {
        return connection.write(path, data, int(kind), serverNow);
    });
    auto outcome = co_await future;
    valueOrThrow(std::move(outcome), report);
}

QCoro::Task<DocumentSnapshot> SqliteDocumentStore::getDocument(DocumentPath path)
{
    DocumentStoreRules::checkPath(path);
    auto report = m_report;
    // Named first, as in write().
    auto future = submit<DocumentSnapshot>(*m_pool, m_connection, [path](Connection &connection) {
        return connection.get(path);
    });
    auto outcome = co_await future;
    co_return valueOrThrow(std::move(outcome), report);
}

QCoro::Task<QString> SqliteDocumentStore::addDocument(QString collection, FieldMap data, WriteDelivery)
{
    const DocumentPath path = newDocument(collection);
    auto written = write(path, std::move(data), WriteKind::replace);
    co_await written;
    co_return path.documentId;
}

QCoro::Task<QList<DocumentSnapshot>> SqliteDocumentStore::getDocuments(Query query)
{
    DocumentStoreRules::checkQuery(query);
    auto report = m_report;
    // Named first, as in write().
    auto future = submit<QList<DocumentSnapshot>>(*m_pool, m_connection, [statement = SqliteDocumentSql::query(query)](Connection &connection) {
        return connection.query(statement);
    });
    auto outcome = co_await future;
    co_return valueOrThrow(std::move(outcome), report);
}
