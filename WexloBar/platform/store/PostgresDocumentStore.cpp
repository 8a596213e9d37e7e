#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include "WexloBar/platform/store/DocumentJson.h"
#include "WexloBar/platform/Tasks.h"

#include <QDebug>
#include <QFuture>
#include <QSet>
#include <QThreadPool>

#include <QCoroFuture>

#include <libpq-fe.h>

namespace {

const QString kDomain = QStringLiteral("DocumentStore");

using Outcome = std::variant<PostgresRows, PostgresFailure>;

struct ParsedUri {
    bool parses = false;
    QString description;
    QString password; // only to keep it out of any line printed
};

// What the URI says, from libpq's own parser; the password is kept out of the description.
ParsedUri parseUri(const QString &uri)
{
    ParsedUri parsed;
    char *error = nullptr;
    PQconninfoOption *options = PQconninfoParse(uri.toUtf8().constData(), &error);
    // libpq's parse errors quote the text around the fault, which may be the password.
    PQfreemem(error);
    if (!options) {
        parsed.description = QStringLiteral("a connection URI that does not parse");
        return parsed;
    }
    QHash<QByteArray, QString> values;
    for (PQconninfoOption *option = options; option->keyword; ++option) {
        if (option->val)
            values.insert(option->keyword, QString::fromUtf8(option->val));
    }
    PQconninfoFree(options);
    parsed.parses = true;
    parsed.password = values.value("password");
    const QString host = values.value("host", values.value("hostaddr"));
    const QString port = values.value("port");
    const QString service = values.value("service");
    QString where = host.isEmpty() ? QStringLiteral("the local socket") : host;
    if (!port.isEmpty())
        where += QLatin1Char(':') + port;
    parsed.description = QStringLiteral("database \"%1\" on %2 as user \"%3\"")
                             .arg(values.value("dbname", QStringLiteral("(default)")), where,
                                  values.value("user", QStringLiteral("(default)")));
    if (!service.isEmpty())
        parsed.description += QStringLiteral(" (service \"%1\")").arg(service);
    return parsed;
}

} // namespace

struct PostgresDocumentStore::ReportState {
    QString description;
    QString password;
    QSet<QString> printed;

    // A line for each new way the server fails, once until a call succeeds again.
    void failed(const PostgresFailure &failure)
    {
        if (!failure.reportable || printed.contains(failure.message))
            return;
        printed.insert(failure.message);
        QString line = QStringLiteral("[DocumentStore] PostgreSQL %1: %2").arg(description, failure.message);
        if (password.size() >= 4)
            line.replace(password, QStringLiteral("***"));
        qWarning().noquote() << line;
    }
    void succeeded()
    {
        if (!printed.isEmpty()) {
            printed.clear();
            qInfo().noquote() << "[DocumentStore] PostgreSQL" << description << "answers again";
        }
    }
};

PostgresDocumentStore::PostgresDocumentStore(QString uri, PostgresConnection::Timeouts timeouts)
    : m_report(std::make_shared<ReportState>()), m_pool(std::make_unique<QThreadPool>())
{
    const ParsedUri parsed = parseUri(uri);
    m_description = parsed.description;
    m_uriParses = parsed.parses;
    m_report->description = parsed.description;
    m_report->password = parsed.password;
    m_connection = std::make_shared<PostgresConnection>(uri.toUtf8(), timeouts);
    // One thread: the connection is used by one call at a time, in the order of the calls.
    m_pool->setMaxThreadCount(1);
    if (!m_uriParses) {
        qWarning().noquote() << "[DocumentStore] the shared store's connection URI does not parse; libpq takes"
                             << "postgresql://user@host:port/database?option=value - store calls fail until it is mended";
    }
}

PostgresDocumentStore::~PostgresDocumentStore()
{
    // Calls under way end at once instead of waiting out their time-outs.
    m_connection->close();
    m_pool->waitForDone();
}

QCoro::Task<PostgresRows> PostgresDocumentStore::run(PostgresDocumentSql::Statement statement, bool reads)
{
    if (!m_uriParses)
        throw HostedServiceError(kDomain, HostedServiceError::Code::unavailable,
                                 QStringLiteral("the shared store's connection URI does not parse"));
    auto report = m_report; // the store itself may be gone when the call resumes
    auto future = runOnPool(*m_pool, [connection = m_connection, statement = std::move(statement), reads] {
        return connection->run(statement, reads);
    });
    Outcome outcome = co_await future;
    if (auto *failure = std::get_if<PostgresFailure>(&outcome)) {
        report->failed(*failure);
        throw HostedServiceError(kDomain, failure->code, failure->message);
    }
    report->succeeded();
    co_return std::get<PostgresRows>(std::move(outcome));
}

QCoro::Task<> PostgresDocumentStore::setData(DocumentPath path, FieldMap data, SetMode mode)
{
    DocumentStoreRules::checkPath(path);
    DocumentStoreRules::checkWrite(data);
    const bool merge = mode == SetMode::merge;
    auto statement = PostgresDocumentSql::write(path, data, merge ? PostgresDocumentSql::WriteKind::merge
                                                                  : PostgresDocumentSql::WriteKind::replace);
    auto written = run(std::move(statement), false);
    const PostgresRows rows = co_await written;
    if (merge && rows.affected == 0)
        throw HostedServiceError(kDomain, HostedServiceError::Code::dataLoss,
                                 QStringLiteral("the stored document %1 cannot be read").arg(path.toString()));
}

QCoro::Task<> PostgresDocumentStore::updateData(DocumentPath path, FieldMap data)
{
    DocumentStoreRules::checkPath(path);
    DocumentStoreRules::checkWrite(data);
    auto written = run(PostgresDocumentSql::write(path, data, PostgresDocumentSql::WriteKind::update), false);
    const PostgresRows rows = co_await written;
    const auto row = rows.rows.value(0);
    if (row.value(0).value_or("0") != "0")
        co_return;
    if (row.value(1).value_or("f") == "t")
        throw HostedServiceError(kDomain, HostedServiceError::Code::dataLoss,
                                 QStringLiteral("the stored document %1 cannot be read").arg(path.toString()));
    throw HostedServiceError(kDomain, HostedServiceError::Code::notFound,
                             QStringLiteral("no document to update at %1").arg(path.toString()));
}

QCoro::Task<DocumentSnapshot> PostgresDocumentStore::getDocument(DocumentPath path)
{
    DocumentStoreRules::checkPath(path);
    auto read = run(PostgresDocumentSql::get(path), true);
    const PostgresRows rows = co_await read;
    if (rows.rows.isEmpty())
        co_return DocumentSnapshot{path.documentId, false, {}};
    auto fields = DocumentJson::decode(rows.rows.first().value(0).value_or(QByteArray()));
    if (!fields)
        throw HostedServiceError(kDomain, HostedServiceError::Code::dataLoss,
                                 QStringLiteral("the stored document %1 cannot be read").arg(path.toString()));
    co_return DocumentSnapshot{path.documentId, true, *fields};
}

QCoro::Task<QString> PostgresDocumentStore::addDocument(QString collection, FieldMap data)
{
    const DocumentPath path = newDocument(collection);
    auto written = setData(path, std::move(data), SetMode::replace);
    co_await written;
    co_return path.documentId;
}

QCoro::Task<QList<DocumentSnapshot>> PostgresDocumentStore::getDocuments(Query query)
{
    DocumentStoreRules::checkQuery(query);
    auto read = run(PostgresDocumentSql::query(query), true);
    const PostgresRows rows = co_await read;
    QList<DocumentSnapshot> documents;
    documents.reserve(rows.rows.size());
    for (const auto &row : rows.rows) {
        auto fields = DocumentJson::decode(row.value(1).value_or(QByteArray()));
        if (!fields)
            continue; // a row edited by hand into something unreadable is left out, not removed
        documents.append({QString::fromUtf8(row.value(0).value_or(QByteArray())), true, *fields});
    }
    co_return documents;
}
