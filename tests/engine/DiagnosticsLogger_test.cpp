/*
 * Drives DiagnosticsLogger and StatusManager's diagnostics check against the test hosted services,
 * then reads back what reached the "diagnostics" collection. The logger keeps entries only once
 * enabled. A flush turns the buffer into one document holding the entries, the signed-in user as
 * deviceId and the flush time, and names it from the user and the second of the flush. A flush
 * happens when the fiftieth entry arrives or when more than ten seconds have passed since the last
 * one, and only while a user is signed in. Uploads begin on a later event-loop turn, so reads go
 * through batches(), which spins the loop first. The check tests read an allow-list document and
 * expect the shared logger to switch on only when the user id is an exact text element of it.
 */
#include "tests/support/TestHostedServices.h"

#include "WexloBar/engine/DiagnosticsLogger.h"
#include "WexloBar/engine/MachineInfo.h"
#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"

#include <QHostAddress>
#include <QTcpServer>

#include <functional>

#include <sqlite3.h>

namespace {

// Fixed UTC start for the test clock; the first batch id is built from its whole seconds since the
// epoch.
const QDateTime kStart(QDate(2025, 3, 7), QTime(14, 5, 0), Qt::UTC);

class DiagnosticsLoggerTest : public HostedServicesTest
{
protected:
    // The test clock is installed before the logger is made, so the logger is created under
    // kStart, which the empty-flush and no-user tests compare lastFlush against.
    void SetUp() override
    {
        HostedServicesTest::SetUp();
        clock = &useTestClock(kStart);
        logger = std::make_unique<DiagnosticsLogger>();
    }
    void TearDown() override
    {
        // Drops the logger first, while the services the base fixture set up still exist.
        logger.reset();
        HostedServicesTest::TearDown();
    }
    QList<DocumentSnapshot> batches()
    {
        spinEventLoop(std::chrono::milliseconds(30)); // uploads start at the next turn
        return storedCollection(QStringLiteral("diagnostics"));
    }
    void logMany(int count)
    {
        // Each call adds one entry whose svc property is S0, S1, and so on, counting from zero
        // again on every call, so logMany(49) followed by logMany(1) logs S0 twice.
        for (int i = 0; i < count; ++i)
            logger->log(QStringLiteral("row_body"), {{QStringLiteral("svc"), QStringLiteral("S%1").arg(i)}});
    }
    QString idAt(const QDateTime &time, const char *suffix = "")
    {
        // Builds an expected document id: the user id, an underscore, whole seconds since the
        // epoch, then an optional suffix such as "_2".
        return QStringLiteral("user-1_%1%2").arg(time.toSecsSinceEpoch()).arg(QLatin1String(suffix));
    }

    TestClock *clock = nullptr;
    std::unique_ptr<DiagnosticsLogger> logger;
};

} // namespace

// The logger starts disabled: with a user signed in and 30 seconds gone, 100 entries neither stay
// in the buffer nor reach the store, and no write is even attempted.
TEST_F(DiagnosticsLoggerTest, NothingIsKeptOrWrittenWhileOff)
{
    signIn(QStringLiteral("user-1"));
    clock->advance(std::chrono::seconds(30));
    logMany(100);
    EXPECT_TRUE(logger->buffer().isEmpty());
    EXPECT_TRUE(batches().isEmpty());
    EXPECT_EQ(store->writeCalls, 0);
}

TEST_F(DiagnosticsLoggerTest, TheFiftiethEntryFlushesAtOnce)
{
    signIn(QStringLiteral("user-1"));
    logger->enable();
    // 49 entries stay below the count limit, and with no time passed they stay below the age limit
    // too, so nothing is uploaded.
    logMany(49);
    EXPECT_EQ(logger->buffer().size(), 49);
    EXPECT_TRUE(batches().isEmpty());

    // The fiftieth entry flushes at once: the buffer empties and one document carries all 50
    // entries in logging order.
    logMany(1);
    EXPECT_TRUE(logger->buffer().isEmpty());
    const QList<DocumentSnapshot> written = batches();
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].documentId, idAt(kStart));
    const FieldArray entries = written[0].data.value(QStringLiteral("entries")).elements();
    ASSERT_EQ(entries.size(), 50);
    EXPECT_EQ(entries.first().mapValue()->value(QStringLiteral("svc")), FieldValue::text(QStringLiteral("S0")));
    // The last entry came from the separate logMany(1) call, whose counter restarted, so it is S0
    // again; entry 48 is the last one of the first call.
    EXPECT_EQ(entries.last().mapValue()->value(QStringLiteral("svc")), FieldValue::text(QStringLiteral("S0")));
    EXPECT_EQ(entries[48].mapValue()->value(QStringLiteral("svc")), FieldValue::text(QStringLiteral("S48")));
    // deviceId holds the signed-in user id, and createdAt holds the clock time of the flush, which
    // is still kStart here.
    EXPECT_EQ(written[0].data.value(QStringLiteral("deviceId")), FieldValue::text(QStringLiteral("user-1")));
    EXPECT_EQ(written[0].data.value(QStringLiteral("createdAt")), FieldValue::timestamp(kStart));
}

TEST_F(DiagnosticsLoggerTest, FlushesOnlyWhenTheLastFlushIsMoreThanTenSecondsOld)
{
    signIn(QStringLiteral("user-1"));
    logger->enable();
    // Exactly 10 s after the logger was made is not more than ten seconds, so this entry only
    // buffers.
    clock->advance(std::chrono::milliseconds(10000));
    logger->log(QStringLiteral("refresh_start"));
    EXPECT_EQ(logger->buffer().size(), 1);
    EXPECT_TRUE(batches().isEmpty());

    // At 10.5 s the age limit is passed: this log flushes both entries, and lastFlush moves to the
    // current clock time.
    clock->advance(std::chrono::milliseconds(500));
    logger->log(QStringLiteral("refresh_start"));
    EXPECT_TRUE(logger->buffer().isEmpty());
    EXPECT_EQ(logger->lastFlush(), clock->now());
    const QList<DocumentSnapshot> written = batches();
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].data.value(QStringLiteral("entries")).elements().size(), 2);
}

TEST_F(DiagnosticsLoggerTest, EntriesCarryEventAndTimeThatPropertiesMayReplace)
{
    signIn(QStringLiteral("user-1"));
    logger->enable();
    // Each entry starts with event and ts (the clock time as ISO 8601 UTC text), then the given
    // properties follow; a property with the same key replaces either one, as the ts and event
    // cases below show.
    logger->log(QStringLiteral("toggle"), {{QStringLiteral("name"), QStringLiteral("Acme")}, {QStringLiteral("wasEnabled"), true}});
    logger->log(QStringLiteral("scroll"), {{QStringLiteral("ts"), QStringLiteral("custom")}, {QStringLiteral("y"), 120}});
    logger->log(QStringLiteral("x"), {{QStringLiteral("event"), QStringLiteral("renamed")}});

    ASSERT_EQ(logger->buffer().size(), 3);
    EXPECT_EQ(logger->buffer()[0], (FieldMap{{QStringLiteral("event"), FieldValue::text(QStringLiteral("toggle"))},
                                             {QStringLiteral("ts"), FieldValue::text(QStringLiteral("2025-03-07T14:05:00Z"))},
                                             {QStringLiteral("name"), FieldValue::text(QStringLiteral("Acme"))},
                                             {QStringLiteral("wasEnabled"), FieldValue::boolean(true)}}));
    EXPECT_EQ(logger->buffer()[1].value(QStringLiteral("ts")), FieldValue::text(QStringLiteral("custom")));
    EXPECT_EQ(logger->buffer()[1].value(QStringLiteral("y")), FieldValue::integer(120));
    EXPECT_EQ(logger->buffer()[2].value(QStringLiteral("event")), FieldValue::text(QStringLiteral("renamed")));
}

// The logger is never enabled here: an explicit flush with nothing buffered writes nothing and
// leaves lastFlush at its construction value, even after 30 s.
TEST_F(DiagnosticsLoggerTest, FlushOfAnEmptyBufferChangesNothing)
{
    signIn(QStringLiteral("user-1"));
    const QDateTime created = logger->lastFlush();
    clock->advance(std::chrono::seconds(30));
    logger->flush();
    EXPECT_EQ(logger->lastFlush(), created);
    EXPECT_TRUE(batches().isEmpty());
}

TEST_F(DiagnosticsLoggerTest, FlushesInOneSecondGetDistinctIds)
{
    signIn(QStringLiteral("user-1"));
    logger->enable();
    clock->advance(std::chrono::milliseconds(200));
    // Three flushes at 200, 300 and 400 ms past kStart fall in one second; the first id is plain
    // and the next two gain _2 and _3, so none overwrites another.
    for (int batch = 0; batch < 3; ++batch) {
        logger->log(QStringLiteral("batch"), {{QStringLiteral("n"), batch}});
        logger->flush();
        clock->advance(std::chrono::milliseconds(100));
    }
    // The clock now stands 1.5 s past kStart, in a new whole second, so the fourth id carries no
    // suffix again.
    clock->advance(std::chrono::seconds(1));
    logger->log(QStringLiteral("batch"), {{QStringLiteral("n"), 3}});
    logger->flush();

    QStringList ids;
    for (const DocumentSnapshot &d : batches())
        ids.append(d.documentId);
    const QDateTime later = clock->now();
    EXPECT_EQ(ids, (QStringList{idAt(kStart), idAt(kStart, "_2"), idAt(kStart, "_3"), idAt(later)}));
}

// Without a signed-in user, neither the 50-entry limit nor the 11 s age triggers a flush;
// lastFlush stays as created and the buffer keeps growing.
TEST_F(DiagnosticsLoggerTest, WithoutAUserTheBufferWaitsForOne)
{
    logger->enable();
    const QDateTime created = logger->lastFlush();
    clock->advance(std::chrono::seconds(11));
    logMany(60);
    EXPECT_EQ(logger->buffer().size(), 60);
    EXPECT_EQ(logger->lastFlush(), created);

    // Once a user signs in, the next log flushes everything held: 60 earlier entries plus this
    // one.
    signIn(QStringLiteral("user-1"));
    logMany(1);
    EXPECT_TRUE(logger->buffer().isEmpty());
    const QList<DocumentSnapshot> written = batches();
    ASSERT_EQ(written.size(), 1);
    EXPECT_EQ(written[0].data.value(QStringLiteral("entries")).elements().size(), 61);
}

// A failed upload is not retried: the buffer is already empty when the write fails, the store sees
// one write, and once writes work again nothing of that batch appears.
TEST_F(DiagnosticsLoggerTest, FailedUploadDropsTheBatch)
{
    signIn(QStringLiteral("user-1"));
    logger->enable();
    store->failWrites = true;
    logMany(50);
    EXPECT_TRUE(logger->buffer().isEmpty());
    EXPECT_TRUE(waitUntil([&] { return store->writeCalls == 1; }));
    store->failWrites = false;
    EXPECT_TRUE(batches().isEmpty());
}

TEST(MachineInfoTest, FiguresFromTheSystemSources)
{
    // ramGiB floors bytes to whole GiB: 17179869184 is exactly 16 × 2^30, and one byte less gives
    // 15; uptimeHours floors seconds the same way, so 7199 gives 1 and 7200 gives 2.
    EXPECT_EQ(MachineInfo::ramGiB(17179869184LL), 16);
    EXPECT_EQ(MachineInfo::ramGiB(17179869183LL), 15);
    EXPECT_EQ(MachineInfo::uptimeHours(7199), 1);
    EXPECT_EQ(MachineInfo::uptimeHours(7200), 2);
    // modelNameFromBytes drops a trailing newline, stops at the first NUL byte, turns invalid
    // UTF-8 into U+FFFD, and maps empty bytes to a null QString.
    EXPECT_EQ(MachineInfo::modelNameFromBytes(QByteArray("ThinkPad X1\n")), QStringLiteral("ThinkPad X1"));
    EXPECT_EQ(MachineInfo::modelNameFromBytes(QByteArray("Box\0junk", 8)), QStringLiteral("Box"));
    EXPECT_EQ(MachineInfo::modelNameFromBytes(QByteArray("A\xff" "B")), QStringLiteral("A\uFFFDB"));
    EXPECT_EQ(MachineInfo::modelNameFromBytes(QByteArray()), QString());
    // The live readers are only checked for plausible values, since they report on whatever
    // machine runs the test.
    EXPECT_GT(MachineInfo::physicalMemoryBytes(), 0);
    EXPECT_GE(MachineInfo::activeProcessorCount(), 1);
    EXPECT_TRUE(MachineInfo::uptimeSeconds().has_value());
    EXPECT_FALSE(MachineInfo::osVersion().isEmpty());
}

namespace {

class DiagnosticsCheckTest : public HostedServicesTest
{
protected:
    void storeAllowList(const FieldMap &fields)
    {
        // Writes the allow-list document config/debug_devices through sqliteStore and waits for
        // the write to finish.
        runTask(sqliteStore->setData({QStringLiteral("config"), QStringLiteral("debug_devices")}, fields));
    }
    // Wraps values in a FieldValue array, the form the check reads under deviceIds.
    FieldValue list(std::initializer_list<FieldValue> values) { return FieldValue::array(FieldArray(values)); }
};

} // namespace

TEST_F(DiagnosticsCheckTest, DevicesNotExactlyListedStayOff)
{
    StatusManager monitor(StatusManager::StartMode::noTasks);
    struct Case {
        const char *name;
        std::optional<FieldMap> allowList;
        std::optional<QString> user;
    };
    // Each case must leave diagnostics off and print the allowlist line: a match ignoring letter
    // case does not count, nor does an array holding a non-text element, a plain string, or no
    // signed-in user.
    const QList<Case> cases{
        {"other letter case", FieldMap{{QStringLiteral("deviceIds"), list({FieldValue::text(QStringLiteral("USER-1"))})}}, QStringLiteral("user-1")},
        {"no document", std::nullopt, QStringLiteral("user-1")},
        {"not text", FieldMap{{QStringLiteral("deviceIds"), list({FieldValue::text(QStringLiteral("user-1")), FieldValue::integer(1)})}}, QStringLiteral("user-1")},
        {"not an array", FieldMap{{QStringLiteral("deviceIds"), FieldValue::text(QStringLiteral("user-1"))}}, QStringLiteral("user-1")},
        {"no user", FieldMap{{QStringLiteral("deviceIds"), list({FieldValue::text(QStringLiteral("user-1"))})}}, std::nullopt},
    };
    for (const Case &c : cases) {
        if (c.allowList)
            storeAllowList(*c.allowList);
        auth.userId = c.user;
        ConsoleCapture console;
        runTask(monitor.runDiagnosticsCheck());
        EXPECT_TRUE(console.contains(QStringLiteral("[diag] device not in allowlist or doc missing"))) << c.name;
        EXPECT_FALSE(DiagnosticsLogger::shared().isEnabled()) << c.name;
    }
    // No case ever uploaded a batch.
    EXPECT_TRUE(storedCollection(QStringLiteral("diagnostics")).isEmpty());
}

// An allow-list that cannot be read leaves diagnostics off with one [diag] line. A store out of
// reach has said why on its own line already: the [diag] line does not say it again.
TEST_F(DiagnosticsCheckTest, AnUnreadableAllowListIsSaidOnceAndLeavesDiagnosticsOff)
{
    StatusManager monitor(StatusManager::StartMode::noTasks);
    signIn(QStringLiteral("user-1"));
    // Binds a free port chosen by the OS and closes it again, giving a local port where nothing
    // listens, so the Postgres store cannot connect.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 nobodyListens = probe.serverPort();
    probe.close();
    PostgresDocumentStore unreachable(QStringLiteral("postgresql://wexlobar_app@127.0.0.1:%1/wexlobar").arg(nobodyListens));
    const QString failedRead = QStringLiteral("[diag] failed to read config/debug_devices: ");

    struct Case
    {
        const char *what;
        std::function<void()> arrange;
        // The [diag] line, or its start when it quotes the store's message.
        QString diagLine;
        bool quotesTheStore;
        // The store's own lines about it.
        int storeLines;
    };
    // Three ways the read fails: the shared store points at the unreachable Postgres store, which
    // logs its own [DocumentStore] line; the embedded store fails reads and logs none; or the
    // stored row's data is overwritten in SQLite with the text [1, 2], and its read error is
    // quoted in the [diag] line.
    const Case cases[] = {
        {"the shared store out of reach", [&] { HostedServices::setDocumentStore(&unreachable); },
         failedRead + QStringLiteral("the document store is unavailable"), false, 1},
        {"a failed read of the embedded store", [&] { store->failReads = true; },
         failedRead + QStringLiteral("the document store is unavailable"), false, 0},
        {"a damaged allow-list", [&] {
             storeAllowList({{QStringLiteral("deviceIds"), list({FieldValue::text(QStringLiteral("user-1"))})}});
             sqlite3 *db = nullptr;
             ASSERT_EQ(sqlite3_open(storeFilePath().toUtf8().constData(), &db), SQLITE_OK);
             EXPECT_EQ(sqlite3_exec(db, "UPDATE documents SET data = '[1, 2]' WHERE id = 'debug_devices'", nullptr, nullptr, nullptr), SQLITE_OK);
             sqlite3_close(db);
         },
         failedRead + QStringLiteral("\""), true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each case begins from the embedded store with reads allowed, and the store is put back
        // right after the check, so a failing store does not outlive its case.
        HostedServices::setDocumentStore(store.get());
        store->failReads = false;
        c.arrange();
        ConsoleCapture console;
        runTask(monitor.runDiagnosticsCheck());
        HostedServices::setDocumentStore(store.get());
        EXPECT_FALSE(DiagnosticsLogger::shared().isEnabled());

        const QStringList lines = console.lines();
        const QStringList diag = lines.filter(QStringLiteral("[diag]"));
        ASSERT_EQ(diag.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        if (c.quotesTheStore) {
            // The quoted message must add more than the closing quote, so it cannot be empty.
            EXPECT_TRUE(diag[0].startsWith(c.diagLine) && diag[0].size() > c.diagLine.size() + 1) << diag[0].toStdString();
            continue;
        }
        EXPECT_EQ(diag[0], c.diagLine);
        // What the store said, it said once.
        const QStringList storeLines = lines.filter(QStringLiteral("[DocumentStore]"));
        EXPECT_EQ(storeLines.size(), c.storeLines) << lines.join(QLatin1Char('\n')).toStdString();
        for (const QString &storeLine : storeLines) {
            // The message is everything after the first ": "; its first 40 characters must appear
            // in just one console line, which shows the [diag] line did not repeat it.
            const QString message = storeLine.section(QStringLiteral(": "), 1, -1);
            ASSERT_FALSE(message.isEmpty()) << storeLine.toStdString();
            EXPECT_EQ(lines.filter(message.left(40)).size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
        }
    }
}

TEST_F(DiagnosticsCheckTest, ListedDeviceSendsSessionStartAtOnce)
{
    StatusManager monitor(StatusManager::StartMode::noTasks);
    signIn(QStringLiteral("user-1"));
    // user-1 is the second element, so the match is not made on the first element only.
    storeAllowList({{QStringLiteral("deviceIds"), list({FieldValue::text(QStringLiteral("someone")), FieldValue::text(QStringLiteral("user-1"))})}});
    runTask(monitor.runDiagnosticsCheck());
    EXPECT_TRUE(DiagnosticsLogger::shared().isEnabled());

    // The session_start entry is uploaded without waiting for 50 entries or ten seconds.
    ASSERT_TRUE(waitUntil([&] { return !storedCollection(QStringLiteral("diagnostics")).isEmpty(); }));
    const DocumentSnapshot batch = storedCollection(QStringLiteral("diagnostics")).first();
    EXPECT_TRUE(batch.documentId.startsWith(QStringLiteral("user-1_")));
    const FieldArray entries = batch.data.value(QStringLiteral("entries")).elements();
    ASSERT_EQ(entries.size(), 1);
    const FieldMap session = *entries[0].mapValue();
    EXPECT_EQ(session.value(QStringLiteral("event")), FieldValue::text(QStringLiteral("session_start")));
    EXPECT_EQ(session.value(QStringLiteral("serviceCount")), FieldValue::integer(0));
    // In the test setting build is "?", while serviceCount and thermalState are 0; the memory and
    // core figures must equal what MachineInfo reports.
    EXPECT_EQ(session.value(QStringLiteral("build")), FieldValue::text(QStringLiteral("?")));
    EXPECT_EQ(session.value(QStringLiteral("ram")), FieldValue::integer(MachineInfo::ramGiB(MachineInfo::physicalMemoryBytes())));
    EXPECT_EQ(session.value(QStringLiteral("cpuCores")), FieldValue::integer(MachineInfo::activeProcessorCount()));
    EXPECT_EQ(session.value(QStringLiteral("thermalState")), FieldValue::integer(0));
    // These only need to be present with the right type, since their values depend on the host.
    for (const char *key : {"version", "macModel", "osVersion"})
        EXPECT_TRUE(session.value(QLatin1String(key)).textValue()) << key;
    for (const char *key : {"enabledCount", "uptime"})
        EXPECT_TRUE(session.value(QLatin1String(key)).integerValue()) << key;
}
