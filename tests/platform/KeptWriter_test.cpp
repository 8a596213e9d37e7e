// Which kept-writes file a copy owns, under which writer id, and the numbers it hands out: two
// copies on one home never share a file, an id or a number, a copy that ended blocks nobody,
// and what it left is taken over.
#include "tests/support/TestEnvironment.h"

#include "WexloBar/platform/store/KeptWriter.h"

#include <QFile>
#include <QProcess>

#include <csignal>

namespace {

class KeptWriterTest : public IsolatedTest
{
protected:
    QString base() const { return dataDir() + QStringLiteral("/kept-writes.jsonl"); }
    QString second() const { return dataDir() + QStringLiteral("/kept-writes-2.jsonl"); }
};

} // namespace

TEST_F(KeptWriterTest, TwoCopiesAtOnceHoldFilesAndIdsOfTheirOwn)
{
    KeptWriter first(base());
    KeptWriter other(base());
    EXPECT_EQ(first.keptFile(), base());
    EXPECT_EQ(other.keptFile(), second());
    EXPECT_NE(first.id(), other.id());
    EXPECT_EQ(QFile(base() + QStringLiteral(".lock")).permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther),
              QFileDevice::Permissions());
}

// However a run ends, the next under the same id starts above every number handed out before,
// also past the numbers noted at once.
TEST_F(KeptWriterTest, NumbersOnlyGrowAcrossRunsOfOneId)
{
    QString id;
    qint64 last = 0;
    {
        KeptWriter run(base());
        id = run.id();
        for (int n = 0; n < int(KeptWriter::reservedAtOnce) + 5; ++n) {
            const qint64 number = run.next();
            ASSERT_GT(number, last);
            last = number;
        }
    }
    KeptWriter next(base());
    EXPECT_EQ(next.id(), id);
    EXPECT_GT(next.next(), last);
}

// The lock goes with the process that held it: a copy killed while it held the file blocks
// no copy after it. Held by a live process, the file is another's.
TEST_F(KeptWriterTest, AFileHeldByALiveProcessIsAnothersAndAKilledOneBlocksNobody)
{
    std::make_unique<KeptWriter>(base()).reset(); // makes the lock file, as a first run does
    QProcess holder;
    // The lock's holder is the process that is killed: no child of it keeps the lock. It waits
    // for the lock, which the check below holds for a moment now and then.
    holder.start(QStringLiteral("flock"), {QStringLiteral("--no-fork"), base() + QStringLiteral(".lock"), QStringLiteral("sleep"),
                                           QStringLiteral("60")});
    ASSERT_TRUE(holder.waitForStarted());
    auto heldByAnother = [&] {
        return QProcess::execute(QStringLiteral("flock"), {QStringLiteral("--nonblock"), base() + QStringLiteral(".lock"), QStringLiteral("true")})
            != 0;
    };
    ASSERT_TRUE(waitUntil(heldByAnother, std::chrono::seconds(5)));
    {
        KeptWriter whileHeld(base());
        EXPECT_EQ(whileHeld.keptFile(), second());
    }
    ::kill(pid_t(holder.processId()), SIGKILL);
    holder.waitForFinished();
    KeptWriter after(base());
    EXPECT_EQ(after.keptFile(), base());
}

// A file a copy that ended left with writes is taken over by the next that starts, once, and
// never while a running copy holds it; let go, it is gone and free for a copy to own.
TEST_F(KeptWriterTest, ALeftoverNobodyHoldsIsTakenOverOnceAndRemovedWhenLetGo)
{
    const QString third = dataDir() + QStringLiteral("/kept-writes-3.jsonl");
    auto keepSomething = [](const QString &file) {
        QFile out(file);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("{}\n");
    };
    auto ended = std::make_unique<KeptWriter>(base());
    KeptWriter running(base());
    ASSERT_EQ(running.keptFile(), second());
    keepSomething(second());
    keepSomething(base());
    ended.reset();

    KeptWriter starting(base());
    EXPECT_EQ(starting.keptFile(), base()) << "the first file nobody holds is its own";
    EXPECT_EQ(starting.takeLeftovers(), QStringList()) << "the running copy's file is not a leftover";

    keepSomething(third);
    ASSERT_EQ(starting.takeLeftovers(), QStringList{third});
    EXPECT_TRUE(starting.takeLeftovers().isEmpty()) << "taken once";
    EXPECT_EQ(KeptWriter(base()).keptFile(), dataDir() + QStringLiteral("/kept-writes-4.jsonl")) << "held while it is taken over";
    starting.letGo(third);
    EXPECT_FALSE(QFile::exists(third));
    EXPECT_EQ(KeptWriter(base()).keptFile(), third);
    EXPECT_TRUE(KeptWriter(QString()).takeLeftovers().isEmpty()) << "memory only: no files";
}

// A lock file cut short (a power cut while it was noted) gives a new id, whose numbers no
// write sent before can match.
TEST_F(KeptWriterTest, AnUnreadableNoteGivesANewId)
{
    QString id;
    {
        KeptWriter run(base());
        id = run.id();
        run.next();
    }
    QFile note(base() + QStringLiteral(".lock"));
    ASSERT_TRUE(note.open(QIODevice::WriteOnly | QIODevice::Truncate));
    note.write("{\"writer\":\"");
    note.close();
    KeptWriter next(base());
    EXPECT_NE(next.id(), id);
    EXPECT_EQ(next.next(), 1);
}
