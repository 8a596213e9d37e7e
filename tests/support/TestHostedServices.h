#pragma once

#include "tests/support/TestEnvironment.h"
#include "WexloBar/platform/AuthClient.h"
#include "WexloBar/platform/store/DocumentStore.h"
#include "WexloBar/platform/RemoteConfig.h"
#include "WexloBar/platform/store/SqliteDocumentStore.h"

#include <QHash>
#include <QObject>
#include <QSet>

#include <memory>

// An authentication client whose user and sign-in outcome the test decides.
class TestAuthClient final : public AuthClient
{
public:
    std::optional<QString> currentUserId() const override { return userId; }
    QCoro::Task<QString> signInAnonymously() override;

    std::optional<QString> userId;
    QString idForSignIn = QStringLiteral("anon-user-1");
    bool failSignIn = false;
    int signInCalls = 0;
};

// A document store that passes every call to a real store and can be told to fail a kind of
// call (the real store's data stays as it was) or to hold queries or writes until released.
// A held call checks the failure flags once it is released.
class TestDocumentStore final : public QObject, public DocumentStore
{
    Q_OBJECT
public:
    explicit TestDocumentStore(DocumentStore &backing) : m_backing(backing) {}

    QCoro::Task<> setData(DocumentPath path, FieldMap data, SetMode mode = SetMode::replace,
                          WriteDelivery delivery = WriteDelivery::now) override;
    QCoro::Task<> updateData(DocumentPath path, FieldMap data, WriteDelivery delivery = WriteDelivery::now) override;
    QCoro::Task<DocumentSnapshot> getDocument(DocumentPath path) override;
    QCoro::Task<QString> addDocument(QString collection, FieldMap data, WriteDelivery delivery = WriteDelivery::now) override;
    QCoro::Task<QList<DocumentSnapshot>> getDocuments(Query query) override;

    bool failWrites = false;
    bool failReads = false;
    bool failQueries = false;
    // While true, queries wait before they run: until releaseQueries() lets every query held
    // so far go, or releaseQuery(n) lets the n-th go (counted from 0, as `queries` lists them).
    bool holdQueries = false;
    void releaseQueries();
    void releaseQuery(qsizetype index);
    // While true, writes (set, update, add) wait for releaseWrites() before they run.
    bool holdWrites = false;
    void releaseWrites() { emit writesReleased(); }

    int writeCalls = 0;
    int readCalls = 0;
    // How the latest write to each collection asked to be delivered.
    QHash<QString, WriteDelivery> deliveries;
    QList<Query> queries;

signals:
    void queriesReleased();
    void writesReleased();

private:
    QCoro::Task<> waitWhileWritesHeld();

    DocumentStore &m_backing;
    qsizetype m_queriesReleasedBelow = 0;
    QSet<qsizetype> m_releasedQueries;
};

// A remote configuration backed by the embedded file client that can be told to fail.
class TestRemoteConfig final : public RemoteConfig
{
public:
    explicit TestRemoteConfig(QString filePath) : m_inner(std::move(filePath)) {}

    void setDefaults(const QHash<QString, QString> &defaults) override { m_inner.setDefaults(defaults); }
    void setMinimumFetchInterval(std::chrono::seconds interval) override { m_inner.setMinimumFetchInterval(interval); }
    QCoro::Task<FetchStatus> fetchAndActivate() override;
    QString stringValue(const QString &key) const override { return m_inner.stringValue(key); }

    bool failFetch = false;
    int fetchCalls = 0;

private:
    FileRemoteConfig m_inner;
};

// IsolatedTest with hosted services of its own: a real SQLite store in the test's data folder
// behind a TestDocumentStore, a TestAuthClient (nobody signed in) and a TestRemoteConfig, all
// installed process-wide and removed afterwards.
class HostedServicesTest : public IsolatedTest
{
protected:
    void SetUp() override;
    void TearDown() override;

    void signIn(const QString &id) { auth.userId = id; }
    QString storeFilePath() const { return dataDir() + QStringLiteral("/documents.sqlite"); }
    // Reads a document straight from the real store.
    DocumentSnapshot storedDocument(const QString &collection, const QString &id);
    QList<DocumentSnapshot> storedCollection(const QString &collection);

    TestAuthClient auth;
    std::unique_ptr<SqliteDocumentStore> sqliteStore;
    std::unique_ptr<TestDocumentStore> store;
    std::unique_ptr<TestRemoteConfig> remoteConfig;
};

// Readable test output: the value as the store's JSON text.
void PrintTo(const FieldValue &value, std::ostream *os);

// Runs `task` to its end and gives the HostedServiceError it threw, if any. (QCoro's waitFor
// never returns when the task throws, so failure paths go through here.)
template <typename T>
std::optional<HostedServiceError> taskError(QCoro::Task<T> &&task)
{
    std::optional<HostedServiceError> error;
    auto wrapper = [](QCoro::Task<T> inner, std::optional<HostedServiceError> &out) -> QCoro::Task<> {
        try {
            co_await inner;
        } catch (const HostedServiceError &e) {
            out = e;
        }
    };
    runTask(wrapper(std::move(task), error));
    return error;
}

// Runs `task` to its end and gives its value; when it threw a HostedServiceError instead, no
// value and a test failure that names the error.
template <typename T>
std::optional<T> taskValue(QCoro::Task<T> &&task)
{
    std::optional<T> value;
    auto keep = [](QCoro::Task<T> inner, std::optional<T> &out) -> QCoro::Task<> { out = co_await inner; };
    if (const auto error = taskError(keep(std::move(task), value)))
        ADD_FAILURE() << "the task failed: " << error->message().toStdString();
    return value;
}

// Collects console lines while it lives.
class ConsoleCapture
{
public:
    ConsoleCapture();
    ~ConsoleCapture();
    QStringList lines() const;
    bool contains(const QString &text) const;
};
