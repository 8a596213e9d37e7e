/*
 * Connects the document store's calls to PostgreSQL through a single PostgresStoreWorker. Each
 * call checks its path and data, builds a statement with PostgresDocumentSql, and hands it to
 * run(). run() wraps the request in a worker Call carrying a deadline and a promise, waits for the
 * outcome, and turns a worker failure into a HostedServiceError. write() then reads the result
 * row's count and existence flag to tell a done write from a missing or unreadable document. The
 * connection URI is parsed once in the constructor; if it does not parse, every later call is
 * refused as unavailable.
 */
#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include "WexloBar/platform/store/DocumentJson.h"
#include "WexloBar/platform/store/PostgresStoreWorker.h"

#include <QDateTime>
#include <QDebug>
#include <QFuture>
#include <QPromise>

#include <QCoroFuture>

#include <libpq-fe.h>

namespace {

const QString kDomain = QStringLiteral("DocumentStore");

using Outcome = PostgresConnection::Outcome;

// `parses` tells run() whether to refuse every call; `description` is the text used in warnings
// and messages; `password` is handed to the worker apart from that text.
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
    // PQconninfoParse returns null when the URI does not parse, and that case leaves `parses`
    // false.
    PQconninfoOption *options = PQconninfoParse(uri.toUtf8().constData(), &error);
    // libpq's parse errors quote the text around the fault, which may be the password.
    PQfreemem(error);
    if (!options) {
        parsed.description = QStringLiteral("a connection URI that does not parse");
        return parsed;
    }
    QHash<QByteArray, QString> values;
    // libpq ends the option array with an entry whose keyword is null. Only options that have a
    // value are kept, so an absent one falls back to the defaults used below.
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

PostgresDocumentStore::PostgresDocumentStore(QString uri, PostgresConnection::Timeouts timeouts, QString keptWritesFile,
                                             KeptWrites::Bound bound)
    : m_timeouts(timeouts)
{
    const ParsedUri parsed = parseUri(uri);
    m_description = parsed.description;
    m_uriParses = parsed.parses;
    m_worker = std::make_unique<PostgresStoreWorker>(uri.toUtf8(), timeouts, std::move(keptWritesFile), bound, parsed.description,
                                                     parsed.password);
    // The constructor never throws for a bad URI; the worker is still made, and run() refuses each
    // call instead.
    if (!m_uriParses) {
        qWarning().noquote() << "[DocumentStore] the shared store's connection URI does not parse; libpq takes"
                             << "postgresql://user@host:port/database?option=value - store calls fail until it is mended";
    }
}

PostgresDocumentStore::~PostgresDocumentStore() = default;

// A Statement is passed as it is. A KeptWrite is passed as a worker Write with the `kept` flag and
// the time it was submitted.
QCoro::Task<PostgresRows> PostgresDocumentStore::run(std::variant<PostgresDocumentSql::Statement, KeptWrite> request, bool kept)
{
    if (!m_uriParses)
        throw HostedServiceError(kDomain, HostedServiceError::Code::unavailable,
                                 QStringLiteral("the shared store's connection URI does not parse"));
    PostgresStoreWorker::Call call;
    if (auto *statement = std::get_if<PostgresDocumentSql::Statement>(&request))
        call.request = std::move(*statement);
    else
        call.request = PostgresStoreWorker::Write{std::get<KeptWrite>(std::move(request)), kept, QDateTime::currentMSecsSinceEpoch()};
    // Counted from now: however many calls wait before it, this one answers within its time.
    call.deadline = PostgresConnection::Clock::now() + m_timeouts.statement;
    // The promise is started before submit(). A refusal from submit() is thrown at once, while an
    // accepted call is awaited through the future.
    call.answer = std::make_shared<QPromise<Outcome>>();
    QFuture<Outcome> future = call.answer->future();
    call.answer->start();
    if (auto refused = m_worker->submit(std::move(call)))
        throw HostedServiceError(kDomain, refused->code, refused->message);
    Outcome outcome = co_await future;
    // The outcome holds either a failure, which is thrown with its own code, or the rows.
    if (auto *failure = std::get_if<PostgresFailure>(&outcome))
        throw HostedServiceError(kDomain, failure->code, failure->message);
    co_return std::get<PostgresRows>(std::move(outcome));
}

QCoro::Task<> PostgresDocumentStore::write(KeptWrite write, WriteDelivery delivery)
{
    DocumentStoreRules::checkPath(write.path);
    DocumentStoreRules::checkWrite(write.data);
    PostgresDocumentSql::checkWrite(write.path, write.data);
    const DocumentPath path = write.path;
    const auto kind = write.kind;
    auto written = run(std::move(write), delivery == WriteDelivery::kept);
    const PostgresRows rows = co_await written;
    if (PostgresStoreWorker::isKept(rows))
        co_return;
    // The first value of the row is the count changed. A missing row or a null value reads as "0",
    // and any other count means the write took effect.
    const auto row = rows.rows.value(0);
    if (row.value(0).value_or("0") != "0")
        co_return;
    // A replace with a zero count returns without an error.
    if (kind == PostgresDocumentSql::WriteKind::replace)
        co_return;
    // A zero count throws dataLoss for a merge. For an update it throws dataLoss when the row
    // exists ("t", PostgreSQL's text for true) and notFound when it does not.
    if (kind == PostgresDocumentSql::WriteKind::merge || row.value(1).value_or("f") == "t")
        throw HostedServiceError(kDomain, HostedServiceError::Code::dataLoss,
                                 QStringLiteral("the stored document %1 cannot be read").arg(path.toString()));
    throw HostedServiceError(kDomain, HostedServiceError::Code::notFound,
                             QStringLiteral("no document to update at %1").arg(path.toString()));
}

QCoro::Task<> PostgresDocumentStore::setData(DocumentPath path, FieldMap data, SetMode mode, WriteDelivery delivery)
{
    // Any mode other than SetMode::merge is written as a full replace.
    const auto kind = mode == SetMode::merge ? PostgresDocumentSql::WriteKind::merge : PostgresDocumentSql::WriteKind::replace;
    return write(KeptWrite{std::move(path), std::move(data), kind}, delivery);
}

QCoro::Task<> PostgresDocumentStore::updateData(DocumentPath path, FieldMap data, WriteDelivery delivery)
{
    return write(KeptWrite{std::move(path), std::move(data), PostgresDocumentSql::WriteKind::update}, delivery);
}

QCoro::Task<DocumentSnapshot> PostgresDocumentStore::getDocument(DocumentPath path)
{
    DocumentStoreRules::checkPath(path);
    auto read = run(PostgresDocumentSql::get(path), false);
    const PostgresRows rows = co_await read;
    // No row means the document is absent, and it is reported with empty fields rather than as an
    // error.
    if (rows.rows.isEmpty())
        co_return DocumentSnapshot{path.documentId, false, {}};
    // A null data column decodes from empty bytes, and any data that fails to decode is reported
    // as dataLoss.
    auto fields = DocumentJson::decode(rows.rows.first().value(0).value_or(QByteArray()));
    if (!fields)
        throw HostedServiceError(kDomain, HostedServiceError::Code::dataLoss,
                                 QStringLiteral("the stored document %1 cannot be read").arg(path.toString()));
    co_return DocumentSnapshot{path.documentId, true, *fields};
}

QCoro::Task<QString> PostgresDocumentStore::addDocument(QString collection, FieldMap data, WriteDelivery delivery)
{
    // The id is returned only after the replace write has finished; if the write throws, the error
    // comes back and no id is returned.
    const DocumentPath path = newDocument(collection);
    auto written = setData(path, std::move(data), SetMode::replace, delivery);
    co_await written;
    co_return path.documentId;
}

QCoro::Task<QList<DocumentSnapshot>> PostgresDocumentStore::getDocuments(Query query)
{
    // The query is checked before it is built, because query() puts the field names into the SQL
    // text.
    DocumentStoreRules::checkQuery(query);
    auto read = run(PostgresDocumentSql::query(query), false);
    const PostgresRows rows = co_await read;
    QList<DocumentSnapshot> documents;
    documents.reserve(rows.rows.size());
    for (const auto &row : rows.rows) {
        auto fields = DocumentJson::decode(row.value(1).value_or(QByteArray()));
        if (!fields)
            continue; // a row edited by hand into something unreadable is left out, not removed
        // Column 0 is the id and column 1 is the data, in the order that query() selects them.
        documents.append({QString::fromUtf8(row.value(0).value_or(QByteArray())), true, *fields});
    }
    co_return documents;
}
