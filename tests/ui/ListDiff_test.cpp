/*
 * Tests ListDiff::between, which turns one list of keys into another as removals, moves and
 * insertions of index ranges. play replays those changes on the old list, checking each against
 * the list as it stands, and the result must equal the new list. A fixed table pins exact outputs;
 * 400 seeded random pairs check that only rows outside the longest already-ordered run move and
 * that removals and insertions come as maximal runs.
 */
#include "WexloBar/ui/ListDiff.h"

#include <QRandomGenerator>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>

namespace {

using Change = ListDiff::Change;

QStringList split(const char *keys)
{
    // SkipEmptyParts makes "" an empty list rather than one empty key.
    return QString::fromLatin1(keys).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

// Plays the changes on a copy of `before`, checking each against the list as it stands.
QStringList play(QStringList list, const QList<Change> &changes, const QStringList &after)
{
    for (const Change &c : changes) {
        EXPECT_GE(c.first, 0);
        EXPECT_LE(c.first, c.last);
        switch (c.kind) {
        case Change::remove:
            EXPECT_LT(c.last, list.size());
            list.remove(c.first, c.count());
            break;
        case Change::move: {
            EXPECT_LT(c.last, list.size());
            // A destination from first to last + 1 would leave the list as it was.
            EXPECT_TRUE(c.destination < c.first || c.destination > c.last + 1) << "a move that goes nowhere";
            EXPECT_LE(c.destination, list.size());
            const QStringList moving = list.mid(c.first, c.count());
            list.remove(c.first, c.count());
            // destination counts positions before the rows are taken out, so a later one shifts
            // down by count: moving row 0 of Z A B C to 4 leaves A B C and inserts at 4 - 1 = 3.
            const qsizetype to = c.destination > c.last ? c.destination - c.count() : c.destination;
            for (qsizetype i = 0; i < moving.size(); ++i)
                list.insert(to + i, moving.at(i));
            break;
        }
        case Change::insert:
            EXPECT_LE(c.first, list.size());
            // Inserted keys are read from after at the same index, so insert ranges index the
            // final list, which fits insertions coming last.
            for (int j = c.first; j <= c.last; ++j)
                list.insert(j, after.at(j));
            break;
        }
    }
    return list;
}

int count(const QList<Change> &changes, Change::Kind kind)
{
    return int(std::count_if(changes.begin(), changes.end(), [kind](const Change &c) { return c.kind == kind; }));
}

int rowsMoved(const QList<Change> &changes)
{
    int rows = 0;
    for (const Change &c : changes)
        if (c.kind == Change::move)
            rows += c.count();
    return rows;
}

// The length of the longest run of kept keys that are already in their new order.
int longestOrderedRun(const QStringList &before, const QStringList &after)
{
    // Positions in after of the kept keys, in before's order; the length of their longest
    // increasing subsequence is the answer.
    QList<int> places;
    for (const QString &key : before)
        if (after.contains(key))
            places.append(int(after.indexOf(key)));
    QList<int> tails;
    for (int p : places) {
        // tails[i] is the smallest last value of an increasing run of length i + 1; for places 3 2
        // 1 0 (a reversal) tails ends as [0], length 1.
        const auto at = std::lower_bound(tails.begin(), tails.end(), p);
        if (at == tails.end())
            tails.append(p);
        else
            *at = p;
    }
    return int(tails.size());
}

} // namespace

TEST(ListDiffTest, ChangesAreRangesInRemoveMoveInsertOrder)
{
    struct Case {
        const char *what;
        const char *before;
        const char *after;
        QList<Change> changes;
    };
    // Each change is kind, first, last, destination, with ranges indexing the list as earlier
    // changes left it: removing B C (1–2) from A B C D E leaves A D E, so E is then at 2. In "all
    // of it at once", removing B gives A C D, moving D to 0 gives D A C, inserting X at 1 gives D
    // X A C.
    const Case cases[] = {
        {"nothing changes", "A B C", "A B C", {}},
        {"from nothing", "", "A B C", {{Change::insert, 0, 2, 0}}},
        {"to nothing", "A B C", "", {{Change::remove, 0, 2, 0}}},
        {"adjacent removals are one range", "A B C D E", "A D", {{Change::remove, 1, 2, 0}, {Change::remove, 2, 2, 0}}},
        {"adjacent insertions are one range", "A D", "A B C D E", {{Change::insert, 1, 2, 0}, {Change::insert, 4, 4, 0}}},
        {"the one row out of order moves", "A B C", "C A B", {{Change::move, 2, 2, 0}}},
        {"a reversal keeps one row still", "A B C D", "D C B A",
         {{Change::move, 2, 2, 4}, {Change::move, 1, 1, 4}, {Change::move, 0, 0, 4}}},
        {"to the end", "Z A B C", "A B C Z", {{Change::move, 0, 0, 4}}},
        {"rows side by side move together", "A B C X Y", "X Y A B C", {{Change::move, 3, 4, 0}}},
        {"a replaced row", "A B C", "A X C", {{Change::remove, 1, 1, 0}, {Change::insert, 1, 1, 0}}},
        {"all of it at once", "A B C D", "D X A C",
         {{Change::remove, 1, 1, 0}, {Change::move, 2, 2, 0}, {Change::insert, 1, 1, 0}}},
    };
    for (const Case &c : cases) {
        const QStringList before = split(c.before), after = split(c.after);
        const QList<Change> changes = ListDiff::between(before, after);
        EXPECT_EQ(changes, c.changes) << c.what;
        EXPECT_EQ(play(before, changes, after), after) << c.what;
    }
}

TEST(ListDiffTest, RandomListsComeOutRightWithTheFewestMoves)
{
    // A fixed seed makes every round repeatable.
    QRandomGenerator random(17);
    for (int round = 0; round < 400; ++round) {
        const int size = int(random.bounded(1, 60));
        QStringList pool;
        // The pool is twice the size, so two picks share some keys but not all.
        for (int i = 0; i < size * 2; ++i)
            pool.append(QStringLiteral("k%1").arg(i));
        auto pick = [&] {
            QStringList keys = pool;
            std::shuffle(keys.begin(), keys.end(), std::mt19937(random.generate()));
            // Each pick is up to size keys from the pool, in random order.
            return keys.mid(0, random.bounded(size + 1));
        };
        const QStringList before = pick();
        QStringList after = pick();
        // Often a little change of the same list, as keystrokes and refreshes make.
        if (round % 2 == 0) {
            after = before;
            for (int n = int(random.bounded(4)); n > 0 && !after.isEmpty(); --n)
                after.move(random.bounded(after.size()), random.bounded(after.size()));
            if (!after.isEmpty() && random.bounded(2))
                after.removeAt(random.bounded(after.size()));
            if (random.bounded(2))
                after.insert(random.bounded(after.size() + 1), QStringLiteral("new"));
        }
        const QList<Change> changes = ListDiff::between(before, after);
        const std::string label = (before.join(QLatin1Char(' ')) + QStringLiteral(" -> ") + after.join(QLatin1Char(' '))).toStdString();
        // ASSERT stops at the first wrong replay, since the counts below would mean nothing then.
        ASSERT_EQ(play(before, changes, after), after) << label;

        // Every kept row outside the longest ordered run moves, and no other.
        const QSet<QString> afterSet(after.begin(), after.end());
        int kept = 0;
        for (const QString &key : before)
            kept += afterSet.contains(key) ? 1 : 0;
        // Kept keys minus the longest increasing run gives the fewest rows that must move.
        EXPECT_EQ(rowsMoved(changes), kept - longestOrderedRun(before, after)) << label;

        // Removals and insertions come as maximal runs.
        int removedRuns = 0;
        // A removed run starts at a removed key that is first or follows a kept one.
        for (qsizetype i = 0; i < before.size(); ++i)
            if (!afterSet.contains(before.at(i)) && (i == 0 || afterSet.contains(before.at(i - 1))))
                ++removedRuns;
        EXPECT_EQ(count(changes, Change::remove), removedRuns) << label;
        const QSet<QString> beforeSet(before.begin(), before.end());
        int insertedRuns = 0;
        // Likewise an inserted run starts at a new key that is first or follows a key from before.
        for (qsizetype j = 0; j < after.size(); ++j)
            if (!beforeSet.contains(after.at(j)) && (j == 0 || beforeSet.contains(after.at(j - 1))))
                ++insertedRuns;
        EXPECT_EQ(count(changes, Change::insert), insertedRuns) << label;
    }
}
