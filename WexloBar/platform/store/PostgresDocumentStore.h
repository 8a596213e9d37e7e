#pragma once

#include "WexloBar/platform/store/DocumentStore.h"
#include "WexloBar/platform/store/KeptWrites.h"
#include "WexloBar/platform/store/PostgresConnection.h"

#include <QString>

#include <memory>
#include <variant>

class PostgresStoreWorker;

// The shared document store: table "documents" (collection, id, data jsonb) on a PostgreSQL
// server that many copies reach at once, with the embedded store's contract. The connection URI
// is libpq's own (postgresql://user@host:port/db?sslmode=…), so ~/.pgpass, PGPASSWORD, service
// files and the SSL settings work as PostgreSQL users expect; it may name a pooler in transaction
// mode. Each call is one statement that the server runs whole; the transforms are worked out
// there. The libpq work runs on one worker thread of its own, one call after another in the
// order they were made, each answered within its own time, and each call resumes on the GUI
// thread. Writes nobody waits on (WriteDelivery::kept) are kept in `keptWritesFile` while the
// server cannot take them and sent when it answers again, also by the next run. Console lines
// name the host, port, database and user, never the password.
class PostgresDocumentStore final : public DocumentStore
{
public:
    explicit PostgresDocumentStore(QString uri, PostgresConnection::Timeouts timeouts = {}, QString keptWritesFile = {},
                                   KeptWrites::Bound bound = {});
    ~PostgresDocumentStore() override;

    // "database "d" on host:port as user": what the console may say of the URI.
    QString description() const { return m_description; }

    QCoro::Task<> setData(DocumentPath path, FieldMap data, SetMode mode = SetMode::replace,
                          WriteDelivery delivery = WriteDelivery::now) override;
    QCoro::Task<> updateData(DocumentPath path, FieldMap data, WriteDelivery delivery = WriteDelivery::now) override;
    QCoro::Task<DocumentSnapshot> getDocument(DocumentPath path) override;
    QCoro::Task<QString> addDocument(QString collection, FieldMap data, WriteDelivery delivery = WriteDelivery::now) override;
    QCoro::Task<QList<DocumentSnapshot>> getDocuments(Query query) override;

private:
    QCoro::Task<PostgresRows> run(std::variant<PostgresDocumentSql::Statement, KeptWrite> request, bool kept);
    QCoro::Task<> write(KeptWrite write, WriteDelivery delivery);

    QString m_description;
    bool m_uriParses = false;
    PostgresConnection::Timeouts m_timeouts;
    std::unique_ptr<PostgresStoreWorker> m_worker;
};
