// The shared store's kept writes as a copy leaves them on disk: what the next run reads back,
// what it gives up, what it drops past the bound, and a file it cannot read.
#include "tests/support/TestHostedServices.h"

#include "WexloBar/platform/store/DocumentJson.h"
#include "WexloBar/platform/store/KeptWrites.h"

#include <QDir>
#include <QFile>

#include <limits>

namespace {

using WriteKind = PostgresDocumentSql::WriteKind;

KeptWrite counted(const QString &id, qint64 by = 1)
{
    return {{QStringLiteral("feature_analytics"), id}, {{QStringLiteral("totalTaps"), FieldValue::increment(by)}}, WriteKind::merge};
}

KeptWrite logged(int n)
{
    return {{QStringLiteral("global_incidents"), QStringLiteral("doc-%1").arg(n)}, {{QStringLiteral("n"), FieldValue::integer(n)}},
            WriteKind::merge};
}

class KeptWritesTest : public IsolatedTest
{
protected:
    QString file() const { return dataDir() + QStringLiteral("/kept-writes.jsonl"); }

    // What a new run finds.
    KeptWrites reopened(KeptWrites::Bound bound = {})
    {
        KeptWrites kept(file(), bound);
        kept.load(QStringLiteral("[DocumentStore]"));
        return kept;
    }
    static QStringList ids(KeptWrites &kept)
    {
        QStringList found;
        while (!kept.isEmpty()) {
            found << kept.oldest().path.documentId;
            kept.removeOldest();
        }
        return found;
    }
};

} // namespace

TEST_F(KeptWritesTest, AWriteComesBackAsItWasKeptWithItsTransformsUnresolved)
{
    const FieldMap data{
        {QStringLiteral("text"), FieldValue::text(QStringLiteral("Grüße \u2603 \"quoted\"\nline"))},
        {QStringLiteral("largest"), FieldValue::integer(std::numeric_limits<qint64>::max())},
        {QStringLiteral("smallest"), FieldValue::integer(std::numeric_limits<qint64>::min())},
        {QStringLiteral("one"), FieldValue::real(1.0)},
        {QStringLiteral("tiny"), FieldValue::real(5e-324)},
        {QStringLiteral("yes"), FieldValue::boolean(true)},
        {QStringLiteral("none"), FieldValue()},
        {QStringLiteral("at"), FieldValue::timestamp(QDateTime(QDate(2026, 12, 17), QTime(9, 30, 0, 125), Qt::UTC))},
        {QStringLiteral("nested"), FieldValue::map({{QStringLiteral("list"), FieldValue::array({FieldValue::integer(1), FieldValue::real(2.5),
                                                                                                 FieldValue::text(QStringLiteral("x"))})}})},
        {QStringLiteral("seenAt"), FieldValue::serverTimestamp()},
        {QStringLiteral("count"), FieldValue::increment(-3)},
        {QStringLiteral("tags"), FieldValue::arrayUnion({FieldValue::text(QStringLiteral("a")), FieldValue::integer(2), FieldValue::real(2.0)})},
    };
    const WriteKind kinds[] = {WriteKind::replace, WriteKind::merge, WriteKind::update};
    {
        KeptWrites kept(file(), {});
        kept.load(QStringLiteral("[DocumentStore]"));
        for (WriteKind kind : kinds)
            kept.keep({{QStringLiteral("c"), QStringLiteral("id/with?odd chars")}, data, kind});
    }
    EXPECT_EQ(QFile(file()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    KeptWrites kept = reopened();
    ASSERT_EQ(kept.size(), 3);
    for (WriteKind kind : kinds) {
        const KeptWrite &write = kept.oldest();
        EXPECT_EQ(write.path, (DocumentPath{QStringLiteral("c"), QStringLiteral("id/with?odd chars")}));
        EXPECT_EQ(write.kind, kind);
        EXPECT_EQ(write.data.keys(), data.keys());
        for (auto it = data.begin(); it != data.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const FieldValue &back = write.data.value(it.key());
            EXPECT_EQ(back.kind(), it.value().kind());
            EXPECT_EQ(back.incrementBy(), it.value().incrementBy());
            EXPECT_EQ(back.elements(), it.value().elements());
            if (!it.value().isTransform())
                EXPECT_EQ(DocumentJson::encodeValue(back), DocumentJson::encodeValue(it.value()));
        }
        kept.removeOldest();
    }
    EXPECT_FALSE(QFile::exists(file())) << "nothing kept leaves no file";
}

TEST_F(KeptWritesTest, WritesGoOutOldestFirstAndADeliveredOneNeverComesBack)
{
    {
        KeptWrites kept(file(), {});
        for (int n = 0; n < 5; ++n)
            kept.keep(logged(n));
        kept.removeOldest();
        kept.removeOldest();
    }
    KeptWrites kept = reopened();
    kept.keep(logged(5));
    EXPECT_EQ(ids(kept), (QStringList{QStringLiteral("doc-2"), QStringLiteral("doc-3"), QStringLiteral("doc-4"), QStringLiteral("doc-5")}));
}

// A run that ends while it writes a line leaves it cut short: that write was never kept (its
// caller was not answered yet), and the rest is.
TEST_F(KeptWritesTest, ALineCutShortByAnEndedRunIsLeftOut)
{
    {
        KeptWrites kept(file(), {});
        kept.keep(logged(1));
        kept.keep(logged(2));
    }
    const QByteArray whole = logged(3).encode();
    QFile out(file());
    ASSERT_TRUE(out.open(QIODevice::Append));
    out.write(whole.left(whole.size() / 2));
    out.close();
    ConsoleCapture console;
    KeptWrites kept = reopened();
    EXPECT_EQ(ids(kept), (QStringList{QStringLiteral("doc-1"), QStringLiteral("doc-2")}));
    EXPECT_TRUE(console.lines().isEmpty()) << console.lines().join(QLatin1Char('\n')).toStdString();
}

// What the last run had on its way may have been done: an increment sent again could count
// twice and is given up; a merge lands the same and goes again; one found not sent after all
// goes again whatever it holds.
TEST_F(KeptWritesTest, AWriteOnItsWayWhenTheRunEndedIsGivenUpOnlyWhenItWouldCountTwice)
{
    struct Row {
        const char *what;
        KeptWrite write;
        bool backAfterAll;
        int givenUp;
    };
    const Row rows[] = {
        {"an increment on its way", counted(QStringLiteral("copy_link")), false, 1},
        {"a merge on its way", logged(7), false, 0},
        {"an increment found not sent after all", counted(QStringLiteral("copy_link")), true, 0},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(file());
        {
            KeptWrites kept(file(), {});
            kept.keep(row.write);
            kept.keep(logged(99));
            kept.markOldestSent();
            if (row.backAfterAll)
                kept.markOldestNotSent();
        }
        KeptWrites kept = reopened();
        EXPECT_EQ(kept.givenUpAtLoad(), row.givenUp);
        QStringList expected{QStringLiteral("doc-99")};
        if (row.givenUp == 0)
            expected.prepend(row.write.path.documentId);
        EXPECT_EQ(ids(kept), expected);
    }
}

TEST_F(KeptWritesTest, PastTheBoundTheOldestGo)
{
    struct Row {
        const char *what;
        KeptWrites::Bound bound;
        int dropped;
    };
    const qint64 lineBytes = logged(10).encode().size() + 1;
    const Row rows[] = {
        {"by count", {5, 1 << 20}, 3},
        {"by bytes", {1000, 4 * lineBytes + 1}, 4},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QFile::remove(file());
        int dropped = 0;
        {
            KeptWrites kept(file(), row.bound);
            for (int n = 10; n < 18; ++n)
                dropped += kept.keep(logged(n));
        }
        EXPECT_EQ(dropped, row.dropped);
        KeptWrites kept = reopened(row.bound);
        QStringList expected;
        for (int n = 10 + row.dropped; n < 18; ++n)
            expected << QStringLiteral("doc-%1").arg(n);
        EXPECT_EQ(ids(kept), expected);
    }
}

TEST_F(KeptWritesTest, AFileDamagedByHandIsSetAsideWithOneLineAndTheCopyGoesOn)
{
    {
        KeptWrites kept(file(), {});
        kept.keep(logged(1));
        kept.keep(logged(2));
    }
    QFile edited(file());
    ASSERT_TRUE(edited.open(QIODevice::Append));
    edited.write("{\"c\": not what a run writes\n");
    edited.close();

    ConsoleCapture console;
    KeptWrites kept = reopened();
    EXPECT_TRUE(kept.isEmpty());
    const QStringList lines = console.lines();
    ASSERT_EQ(lines.size(), 1) << lines.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(lines[0].contains(QLatin1String("set aside"))) << lines[0].toStdString();
    const QStringList aside = QDir(dataDir()).entryList({QStringLiteral("kept-writes.jsonl.damaged-*")});
    ASSERT_EQ(aside.size(), 1);
    EXPECT_TRUE(lines[0].contains(aside[0]));

    // The copy keeps new writes as before.
    kept.keep(logged(3));
    KeptWrites next = reopened();
    EXPECT_EQ(ids(next), QStringList{QStringLiteral("doc-3")});
}

// Delivered writes add lines; the file is written anew now and then, so that a copy that keeps
// and delivers for weeks does not grow it without end.
TEST_F(KeptWritesTest, TheFileStaysSmallWhileWritesComeAndGo)
{
    KeptWrites kept(file(), {});
    kept.keep(logged(0));
    for (int n = 1; n < 5000; ++n) {
        kept.keep(logged(n));
        kept.removeOldest();
    }
    QFile on(file());
    ASSERT_TRUE(on.open(QIODevice::ReadOnly));
    EXPECT_LT(on.readAll().count('\n'), 2500);
    EXPECT_EQ(ids(kept), QStringList{QStringLiteral("doc-4999")});
}
