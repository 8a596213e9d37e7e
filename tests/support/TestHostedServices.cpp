/*
 * Test doubles for the hosted services, plus the fixture that installs them. TestDocumentStore
 * counts calls, records each write's delivery and each query, and can hold writes or queries on
 * its own signals; otherwise it forwards to the backing store. TestAuthClient and TestRemoteConfig
 * fail when their flags say so. HostedServicesTest puts a SQLite store in the test's data folder
 * behind a TestDocumentStore and registers everything with HostedServices. ConsoleCapture installs
 * a Qt message handler that collects lines in a mutex-guarded list.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/platform/HostedServices.h"

#include "WexloBar/platform/store/DocumentJson.h"

#include <QMutex>

#include <QCoroSignal>

#include <ostream>

namespace {

HostedServiceError simulatedFailure(const char *what)
{
    // Every simulated store failure uses the code unavailable; only the kind named in the message
    // differs.
    return HostedServiceError(QStringLiteral("DocumentStore"), HostedServiceError::Code::unavailable,
                              QStringLiteral("simulated %1 failure").arg(QLatin1String(what)));
}

// Lines may come from a store's worker thread while the test reads them.
QMutex g_capturedMutex;
QStringList g_capturedLines;
QtMessageHandler g_previousHandler = nullptr;

void captureMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    QMutexLocker locker(&g_capturedMutex);
    g_capturedLines.append(message);
    // Chaining keeps messages reaching whatever handler was installed before.
    if (g_previousHandler)
        g_previousHandler(type, context, message);
}

} // namespace

void PrintTo(const FieldValue &value, std::ostream *os)
{
    *os << DocumentJson::encode({{QStringLiteral("value"), value}}).constData();
}

QCoro::Task<QString> TestAuthClient::signInAnonymously()
{
    // This is counted before the failure check, so failed attempts count too.
    ++signInCalls;
    if (failSignIn)
        throw HostedServiceError(QStringLiteral("Auth"), HostedServiceError::Code::unavailable,
                                 QStringLiteral("network unreachable"));
    // The first sign-in adopts idForSignIn. After that, or after signIn set an id, the existing
    // user is kept.
    if (!userId)
        userId = idForSignIn;
    // A copy: QCoro moves from an lvalue handed to co_return.
    const QString id = *userId;
    co_return id;
}

QCoro::Task<> TestDocumentStore::setData(DocumentPath path, FieldMap data, SetMode mode, WriteDelivery delivery)
{
    ++writeCalls;
    // This is recorded before the hold, so a test can see a write that is still held. A later
    // write to the same collection replaces the entry.
    deliveries.insert(path.collection, delivery);
    // Failure flags are read only after the hold ends, so a flag set while a write is held still
    // applies to it.
    co_await waitWhileWritesHeld();
    if (failWrites)
        throw simulatedFailure("write");
    auto task = m_backing.setData(std::move(path), std::move(data), mode, delivery);
    co_await task;
}

QCoro::Task<> TestDocumentStore::updateData(DocumentPath path, FieldMap data, WriteDelivery delivery)
{
    ++writeCalls;
    deliveries.insert(path.collection, delivery);
    co_await waitWhileWritesHeld();
    if (failWrites)
        throw simulatedFailure("write");
    auto task = m_backing.updateData(std::move(path), std::move(data), delivery);
    co_await task;
}

QCoro::Task<DocumentSnapshot> TestDocumentStore::getDocument(DocumentPath path)
{
    // Reads cannot be held; they count even when they fail.
    ++readCalls;
    if (failReads)
        throw simulatedFailure("read");
    auto task = m_backing.getDocument(std::move(path));
    co_return co_await task;
}

QCoro::Task<QString> TestDocumentStore::addDocument(QString collection, FieldMap data, WriteDelivery delivery)
{
    ++writeCalls;
    deliveries.insert(collection, delivery);
    co_await waitWhileWritesHeld();
    if (failWrites)
        throw simulatedFailure("write");
    auto task = m_backing.addDocument(std::move(collection), std::move(data), delivery);
    co_return co_await task;
}

QCoro::Task<QList<DocumentSnapshot>> TestDocumentStore::getDocuments(Query query)
{
    // The ticket is this query's index in queries, taken before the append.
    const qsizetype ticket = queries.size();
    queries.append(query);
    if (holdQueries) {
        // holdQueries is checked only once, on entry. Each release signal wakes every held query,
        // and those not released wait again. Example: queries 0, 1 and 2 held; releaseQuery(1)
        // lets only 1 go; releaseQueries then releases 0 and 2, but not a query 3 that arrives
        // later.
        while (ticket >= m_queriesReleasedBelow && !m_releasedQueries.contains(ticket))
            co_await qCoro(this, &TestDocumentStore::queriesReleased);
    }
    if (failQueries)
        throw simulatedFailure("query");
    auto task = m_backing.getDocuments(std::move(query));
    co_return co_await task;
}

void TestDocumentStore::releaseQueries()
{
    // The mark is the number of queries at this moment, so queries that arrive later stay held.
    m_queriesReleasedBelow = queries.size();
    emit queriesReleased();
}

void TestDocumentStore::releaseQuery(qsizetype index)
{
    m_releasedQueries.insert(index);
    emit queriesReleased();
}

QCoro::Task<> TestDocumentStore::waitWhileWritesHeld()
{
    // One releaseWrites lets go every write waiting at that moment; writes that start later wait
    // for the next release.
    if (holdWrites)
        co_await qCoro(this, &TestDocumentStore::writesReleased);
}

QCoro::Task<RemoteConfig::FetchStatus> TestRemoteConfig::fetchAndActivate()
{
    // Counted before the failure check, so failed fetches count too.
    ++fetchCalls;
    if (failFetch)
        throw HostedServiceError(QStringLiteral("RemoteConfig"), HostedServiceError::Code::unavailable,
                                 QStringLiteral("simulated fetch failure"));
    auto task = m_inner.fetchAndActivate();
    co_return co_await task;
}

void HostedServicesTest::SetUp()
{
    // Runs first, so the data folder exists before the SQLite file is created there.
    IsolatedTest::SetUp();
    sqliteStore = std::make_unique<SqliteDocumentStore>(storeFilePath());
    store = std::make_unique<TestDocumentStore>(*sqliteStore);
    remoteConfig = std::make_unique<TestRemoteConfig>(configDir() + QStringLiteral("/remote-config.json"));
    HostedServices::setAuth(&auth);
    HostedServices::setDocumentStore(store.get());
    HostedServices::setRemoteConfig(remoteConfig.get());
}

void HostedServicesTest::TearDown()
{
    // Let started writes reach the store before it goes.
    spinEventLoop(std::chrono::milliseconds(20));
    // The services are unregistered before their objects are destroyed.
    HostedServices::setAuth(nullptr);
    HostedServices::setDocumentStore(nullptr);
    HostedServices::setRemoteConfig(nullptr);
    IsolatedTest::TearDown();
    // The test store goes first because it holds a reference to the SQLite store.
    store.reset();
    sqliteStore.reset();
}

DocumentSnapshot HostedServicesTest::storedDocument(const QString &collection, const QString &id)
{
    // This bypasses TestDocumentStore, so it is not counted, held or failed.
    return runTask(sqliteStore->getDocument({collection, id}));
}

QList<DocumentSnapshot> HostedServicesTest::storedCollection(const QString &collection)
{
    return runTask(sqliteStore->getDocuments(Query(collection)));
}

ConsoleCapture::ConsoleCapture()
{
    {
        QMutexLocker locker(&g_capturedMutex);
        // The line list is global, so each capture starts by emptying it.
        g_capturedLines.clear();
    }
    // The previous handler is kept so the destructor can restore it and captureMessage can chain
    // to it.
    g_previousHandler = qInstallMessageHandler(captureMessage);
}

ConsoleCapture::~ConsoleCapture()
{
    qInstallMessageHandler(g_previousHandler);
    g_previousHandler = nullptr;
}

QStringList ConsoleCapture::lines() const
{
    QMutexLocker locker(&g_capturedMutex);
    return g_capturedLines;
}

bool ConsoleCapture::contains(const QString &text) const
{
    // Matches substrings, not whole lines.
    for (const QString &line : lines()) {
        if (line.contains(text))
            return true;
    }
    return false;
}
