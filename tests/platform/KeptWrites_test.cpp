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

KeptWrite counted(const QString &id, qint64 number = 1)
{
    return {{QStringLiteral("feature_analytics"), id},
            {{QStringLiteral("totalTaps"), FieldValue::increment(1)}},
            WriteKind::merge,
            {QStringLiteral("writer-a"), number}};
}

KeptWrite logged(int n)
{
    return {{QStringLiteral("global_incidents"), QStringLiteral("doc-%1").arg(n)},
            {{QStringLiteral("n"), FieldValue::integer(n)}},
            WriteKind::merge,
            {QStringLiteral("writer-a"), 1000 + n}};
}

// As an older version kept it.
KeptWrite unnumbered(KeptWrite write)
{
    write.sequence = {};
    return write;
}

class KeptWritesTest : public IsolatedTest
{
protected:
    QString file() const { return dataDir() + QStringLiteral("/kept-writes.jsonl"); }

    // Numbers for writes an older version kept without one.
    PostgresDocumentSql::Sequence numbered() { return {QStringLiteral("w"), ++m_numbered}; }

    // What a new run finds.
    KeptWrites reopened(KeptWrites::Bound bound = {})
    {
        KeptWrites kept(file(), bound);
        kept.load(QStringLiteral("[DocumentStore]"), [this] { return numbered(); });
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

    qint64 m_numbered = 0;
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
        kept.load(QStringLiteral("[DocumentStore]"), [this] { return numbered(); });
        qint64 number = 40;
        for (WriteKind kind : kinds)
            kept.keep({{QStringLiteral("c"), QStringLiteral("id/with?odd chars")}, data, kind, {QStringLiteral("writer-a"), ++number}});
    }
    EXPECT_EQ(QFile(file()).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());

    KeptWrites kept = reopened();
    ASSERT_EQ(kept.size(), 3);
    for (WriteKind kind : kinds) {
        const KeptWrite &write = kept.oldest();
        EXPECT_EQ(write.path, (DocumentPath{QStringLiteral("c"), QStringLiteral("id/with?odd chars")}));
        EXPECT_EQ(write.kind, kind);
        EXPECT_EQ(write.sequence.writer, QStringLiteral("writer-a"));
        EXPECT_EQ(write.sequence.number, 41 + int(kind)) << "a write keeps the number it may have been sent under";
        EXPECT_EQ(write.data.keys(), data.keys());
        for (auto it = data.begin(); it != data.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            const FieldValue &back = write.data.value(it.key());
            EXPECT_EQ(back.kind(), it.value().kind());
            EXPECT_EQ(back.incrementBy(), it.value().incrementBy());
            EXPECT_EQ(back.elements(), it.value().elements());
            if (!it.value().isTransform()) {
                EXPECT_EQ(DocumentJson::encodeValue(back), DocumentJson::encodeValue(it.value()));
            }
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

// An older version numbered nothing and marked the oldest write "sent" while it was on its way:
// that one may have been done, and an increment sent again could count twice, so it is given up
// with a line; a merge lands the same and goes again, as does one found not sent after all. The
// rest get numbers as they are read, which the file then holds, so that they keep them.
TEST_F(KeptWritesTest, AFileOfAnOlderVersionIsNumberedAndWhatItHadOnItsWayGoesWhereItCannotCountTwice)
{
    struct Row {
        const char *what;
        KeptWrite write;
        QByteArray marks;
        bool givenUp;
    };
    const Row rows[] = {
        {"an increment on its way", unnumbered(counted(QStringLiteral("copy_link"))), "sent\n", true},
        {"a merge on its way", unnumbered(logged(7)), "sent\n", false},
        {"an increment found not sent after all", unnumbered(counted(QStringLiteral("copy_link"))), "sent\nunsent\n", false},
    };
    for (const Row &row : rows) {
        SCOPED_TRACE(row.what);
        QFile older(file());
        ASSERT_TRUE(older.open(QIODevice::WriteOnly | QIODevice::Truncate));
        older.write(row.write.encode() + '\n' + unnumbered(logged(99)).encode() + '\n' + row.marks);
        older.close();

        ConsoleCapture console;
        m_numbered = 0;
        KeptWrites kept = reopened();
        EXPECT_EQ(console.lines().size(), row.givenUp ? 1 : 0) << console.lines().join(QLatin1Char('\n')).toStdString();
        QStringList expected{QStringLiteral("doc-99")};
        if (!row.givenUp)
            expected.prepend(row.write.path.documentId);
        ASSERT_EQ(kept.size(), expected.size());
        EXPECT_EQ(kept.oldest().sequence.number, 1);

        KeptWrites again = reopened();
        EXPECT_EQ(again.oldest().sequence.number, 1) << "numbered once, as the file now says";
        EXPECT_EQ(again.at(kept.size() - 1).sequence.number, kept.size());
        EXPECT_EQ(ids(again), expected);
    }
}

// What another copy left: its writes as they stand, numbers and all.
TEST_F(KeptWritesTest, ALeftoverIsReadWithTheNumbersItsWritesCarry)
{
    const QString leftover = dataDir() + QStringLiteral("/kept-writes-2.jsonl");
    {
        KeptWrites kept(leftover, {});
        KeptWrite first = logged(1);
        first.sequence = {QStringLiteral("other"), 7};
        KeptWrite second = counted(QStringLiteral("copy_link"));
        second.sequence = {QStringLiteral("other"), 8};
        kept.keep({first, second, unnumbered(logged(3))});
        kept.removeOldest();
    }
    const std::vector<KeptWrite> left = KeptWrites::readLeftover(leftover, QStringLiteral("[DocumentStore]"));
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].path.documentId, QStringLiteral("copy_link"));
    EXPECT_EQ(left[0].sequence.writer, QStringLiteral("other"));
    EXPECT_EQ(left[0].sequence.number, 8);
    EXPECT_FALSE(left[1].sequence.isSet());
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
