#pragma once

#include "WexloBar/platform/store/DocumentStore.h"
#include "WexloBar/platform/store/PostgresConnection.h"

#include <QString>

#include <memory>

class QThreadPool;

// The shared document store: table "documents" (collection, id, data jsonb) on a PostgreSQL
// server that many copies reach at once, with the embedded store's contract. The connection URI
// is libpq's own (postgresql://user@host:port/db?sslmode=…), so ~/.pgpass, PGPASSWORD, service
// files and the SSL settings work as PostgreSQL users expect. Each call is one statement that
// the server runs whole; the transforms are worked out there. The libpq work runs on one worker
// thread of its own, one call after another in the order they were made, and each call resumes
// on the GUI thread. Console lines name the host, port, database and user, never the password.
class PostgresDocumentStore final : public DocumentStore
{
public:
    explicit PostgresDocumentStore(QString uri, PostgresConnection::Timeouts timeouts = {});
    ~PostgresDocumentStore() override;

    // "database "d" on host:port as user": what the console may say of the URI.
    QString description() const { return m_description; }

    QCoro::Task<> setData(DocumentPath path, FieldMap data, SetMode mode = SetMode::replace) override;
    QCoro::Task<> updateData(DocumentPath path, FieldMap data) override;
    QCoro::Task<DocumentSnapshot> getDocument(DocumentPath path) override;
    QCoro::Task<QString> addDocument(QString collection, FieldMap data) override;
    QCoro::Task<QList<DocumentSnapshot>> getDocuments(Query query) override;

    struct ReportState; // GUI side: which failure lines were printed since the last success

private:
    QCoro::Task<PostgresRows> run(PostgresDocumentSql::Statement statement, bool reads);

    QString m_description;
    bool m_uriParses = false;
    std::shared_ptr<PostgresConnection> m_connection;
    std::shared_ptr<ReportState> m_report;
    std::unique_ptr<QThreadPool> m_pool;
};
