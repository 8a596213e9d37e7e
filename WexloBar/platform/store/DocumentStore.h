#pragma once

#include "WexloBar/platform/store/FieldValue.h"
#include "WexloBar/platform/HostedServiceError.h"

#include <QList>
#include <QString>

#include <QCoroTask>

#include <optional>

// A document's address: a top-level collection and a document id in it.
struct DocumentPath
{
    QString collection;
    QString documentId;

    // "collection/id"; no value for any other shape.
    static std::optional<DocumentPath> parse(const QString &path);
    QString toString() const { return collection + QLatin1Char('/') + documentId; }
    bool operator==(const DocumentPath &) const = default;
};

struct DocumentSnapshot
{
    QString documentId;
    bool exists = false;
    FieldMap data; // empty when the document does not exist

    std::optional<FieldValue> field(const QString &name) const;
};

// A query over one collection: equality and greater-than filters (all must hold), an optional
// order by one field and an optional limit. Documents without the ordered field are left out.
// The order, at every level of a value: null, then maps, then numbers and Bools (false 0, true 1)
// by value, then text and timestamps by their text in code point order, then arrays; arrays
// element by element, maps entry by entry in the order of their keys (the key, then the value),
// the shorter first where one begins the other. Equal values go by document id.
class Query
{
public:
    enum class Direction { ascending, descending };
    enum class Op { equal, greaterThan };
    struct Filter {
        QString field;
        Op op;
        FieldValue value;
    };

    explicit Query(QString collection) : m_collection(std::move(collection)) {}

    Query &whereEqualTo(const QString &field, FieldValue value);
    Query &whereGreaterThan(const QString &field, FieldValue value);
    Query &orderBy(const QString &field, Direction direction = Direction::ascending);
    Query &limit(int count);

    const QString &collection() const { return m_collection; }
    const QList<Filter> &filters() const { return m_filters; }
    const std::optional<QString> &orderField() const { return m_orderField; }
    Direction direction() const { return m_direction; }
    const std::optional<int> &limitCount() const { return m_limit; }

private:
    QString m_collection;
    QList<Filter> m_filters;
    std::optional<QString> m_orderField;
    Direction m_direction = Direction::ascending;
    std::optional<int> m_limit;
};

enum class SetMode {
    replace, // the document becomes exactly the given fields
    merge,   // the given top-level fields are replaced, the others stay
};

// What a write does while a store on a server cannot take it.
enum class WriteDelivery {
    now,  // it fails at once: a user sees its outcome and decides whether to send it again
    kept, // nobody waits on it: the store keeps it, in order, and sends it once the server answers
          // again; the call succeeds once the write is done or kept
};

// The hosted document store. Every call is a coroutine that suspends without blocking the GUI
// thread and throws HostedServiceError on failure. Call from the GUI thread; results resume there.
class DocumentStore
{
public:
    virtual ~DocumentStore() = default;

    // Creates the document when it is missing.
    virtual QCoro::Task<> setData(DocumentPath path, FieldMap data, SetMode mode = SetMode::replace,
                                  WriteDelivery delivery = WriteDelivery::now) = 0;
    // Like a merge, but fails with notFound when the document is missing (a kept update that
    // finds it missing when it is delivered does nothing).
    virtual QCoro::Task<> updateData(DocumentPath path, FieldMap data, WriteDelivery delivery = WriteDelivery::now) = 0;
    virtual QCoro::Task<DocumentSnapshot> getDocument(DocumentPath path) = 0;
    // Writes a new document with a generated id and returns that id.
    virtual QCoro::Task<QString> addDocument(QString collection, FieldMap data, WriteDelivery delivery = WriteDelivery::now) = 0;
    virtual QCoro::Task<QList<DocumentSnapshot>> getDocuments(Query query) = 0;

    // The hosted client can keep an offline copy; the application switches it off. Stores
    // without such a copy ignore the call.
    virtual void setLocalPersistenceEnabled(bool enabled) { Q_UNUSED(enabled); }

    // A new document address with a generated id; nothing is written.
    static DocumentPath newDocument(const QString &collection);
    static QString generateDocumentId();
};

// The rules every store applies before anything reaches storage.
namespace DocumentStoreRules {

// A collection name and document id together, in bytes of UTF-8. The shared store keeps both in
// its indexes, whose rows the server limits to about 2,700 bytes (a page's third); this leaves
// room for the index's other columns and headers.
inline constexpr int maxPathBytes = 2048;

// A collection name or document id: not empty, at most 1500 bytes of UTF-8, no "/", not "."
// or "..", and not of the reserved form "__…__". Throws invalidArgument otherwise.
void checkSegment(const QString &segment, const char *what);
// Both segments, and at most maxPathBytes together.
void checkPath(const DocumentPath &path);
// A field name: a letter or "_" followed by letters, digits and "_", not of the form "__…__",
// at most 1500 bytes. Only such names ever reach a JSON path.
bool isValidFieldName(const QString &name);
// Checks every field name (nested maps included) and value of a write. Transforms are allowed
// at the top level only; nothing may nest deeper than DocumentJson reads back.
void checkWrite(const FieldMap &data);
void checkQuery(const Query &query);

} // namespace DocumentStoreRules
