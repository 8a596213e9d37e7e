#pragma once

#include "WexloBar/platform/store/DocumentStore.h"

#include <QString>

#include <memory>

class QThreadPool;

// The embedded document store: one SQLite file (table "documents": collection, id, data as
// JSON text), readable with the sqlite3 tool. Every path and value is bound as a statement
// parameter; only checked field names reach a JSON path. The SQLite work runs on one worker
// thread of its own, one call after another in the order they were made, and each call
// resumes on the GUI thread. A file that cannot be opened or is not a database gives one clear
// console line and failing calls; it is never deleted or rewritten.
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
