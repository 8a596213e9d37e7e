#pragma once

#include "WexloBar/platform/store/DocumentStore.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>
#include <variant>

class QThreadPool;

// The embedded store's statements, apart so that a test can ask SQLite how it runs them. Values
// are bound parameters; a field name reaches the text only after DocumentStoreRules accepted it,
// so that SQLite can match the expression of an index.
namespace SqliteDocumentSql {

using Value = std::variant<QString, qint64, double>;
struct Statement {
    QByteArray sql;
    QList<Value> values;
};

// Rows of id and data, in the query's order. Arrays and maps are ordered by the collation
// orderCollation, which every connection of the store has.
Statement query(const Query &query);
inline constexpr const char *orderCollation = "document_order";

} // namespace SqliteDocumentSql

// The embedded document store: one SQLite file (table "documents": collection, id, data as
// JSON text, and an index for the incident log's queries by time), readable with the sqlite3
// tool. Every collection, id and value is bound as a statement parameter; only checked field
// names reach the statement, in JSON paths. The SQLite work runs on one worker thread of its
// own, one call after another in the order they were made, and each call resumes on the GUI
// thread. A file that cannot be opened or is not a database gives one clear console line and
// failing calls; it is never deleted or rewritten.
class SqliteDocumentStore final : public DocumentStore
{
public:
    explicit SqliteDocumentStore(QString filePath);
    ~SqliteDocumentStore() override;

    QString filePath() const { return m_filePath; }

    // The file is always there to take a write: every delivery is the same.
    QCoro::Task<> setData(DocumentPath path, FieldMap data, SetMode mode = SetMode::replace,
                          WriteDelivery delivery = WriteDelivery::now) override;
    QCoro::Task<> updateData(DocumentPath path, FieldMap data, WriteDelivery delivery = WriteDelivery::now) override;
    QCoro::Task<DocumentSnapshot> getDocument(DocumentPath path) override;
    QCoro::Task<QString> addDocument(QString collection, FieldMap data, WriteDelivery delivery = WriteDelivery::now) override;
    QCoro::Task<QList<DocumentSnapshot>> getDocuments(Query query) override;

    struct Connection;   // lives on the worker thread
    struct ReportState;  // GUI side: which unusable-file lines were printed

private:
    enum class WriteKind { replace, merge, update };
    QCoro::Task<> write(DocumentPath path, FieldMap data, WriteKind kind);

    QString m_filePath;
    std::shared_ptr<Connection> m_connection;
    std::shared_ptr<ReportState> m_report;
    std::unique_ptr<QThreadPool> m_pool;
};
