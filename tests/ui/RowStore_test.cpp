/*
 * Runs RowStore<int> through thousands of random removals, insertions and moves, mirroring each
 * edit on a QList. It compares sizes every round, and full contents every 50 rounds and at the
 * end. It also checks that remove() hands the removed rows to its callback in order.
 */
#include "WexloBar/ui/RowStore.h"

#include <QList>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

// Reads the store out through size() and at() only, so the comparison depends on nothing else.
QList<int> contents(const RowStore<int> &store)
{
    QList<int> list;
    for (qsizetype i = 0; i < store.size(); ++i)
        list.append(store.at(i));
    return list;
}

} // namespace

// Long enough to span many chunks, split them and join them again.
TEST(RowStoreTest, RemovalsInsertionsAndMovesAnywhereKeepTheOrder)
{
    // The fixed seed makes every run perform the same edits, so a round number printed on failure
    // can be reproduced.
    QRandomGenerator random(29);
    RowStore<int> store;
    QList<int> expected;
    int next = 0;
    std::vector<int> block(1500);
    for (int &row : block)
        row = next++;
    store.insert(0, block);
    expected.append(QList<int>(block.begin(), block.end()));
    for (int round = 0; round < 3000; ++round) {
        const int size = int(expected.size());
        switch (random.bounded(3)) {
        case 0: {
            if (size == 0)
                break;
            const int first = int(random.bounded(size));
            // Counts run from 1 to min(size - first, 300), so a removal never runs past the end.
            const int count = 1 + int(random.bounded(std::min(size - first, 300)));
            QList<int> gone;
            store.remove(first, count, [&](int row) { gone.append(row); });
            EXPECT_EQ(gone, expected.mid(first, count)) << round;
            expected.remove(first, count);
            break;
        }
        case 1: {
            // at may equal size, which appends.
            const int at = int(random.bounded(size + 1));
            std::vector<int> rows(1 + random.bounded(300));
            for (int &row : rows)
                row = next++;
            store.insert(at, rows);
            for (std::size_t i = 0; i < rows.size(); ++i)
                expected.insert(at + qsizetype(i), rows[i]);
            break;
        }
        default: {
            if (size < 2)
                break;
            const int first = int(random.bounded(size));
            const int last = first + int(random.bounded(std::min(size - first, 200)));
            // Anywhere but where the range already stands.
            int destination = int(random.bounded(size + 1 - (last - first + 1)));
            // Draws at or after first skip the range and the slot just after it, since moving
            // there changes nothing. With first 5 and last 7, a draw of 5 becomes 9. The highest
            // draw can then land past size, which the next check skips.
            if (destination >= first)
                destination += last - first + 2;
            if (destination > size)
                break;
            store.move(first, last, destination);
            const QList<int> moving = expected.mid(first, last - first + 1);
            expected.remove(first, moving.size());
            // destination counts positions before the rows are taken out, so past the range it
            // drops by the range's length. Moving 5..7 to 9 inserts them at 6.
            const qsizetype to = destination > last ? destination - moving.size() : destination;
            for (qsizetype i = 0; i < moving.size(); ++i)
                expected.insert(to + i, moving.at(i));
            break;
        }
        }
        ASSERT_EQ(store.size(), expected.size()) << round;
        if (round % 50 == 0) {
            ASSERT_EQ(contents(store), expected) << round;
        }
    }
    EXPECT_EQ(contents(store), expected);
    // operator[] returns a writable element, checked here through at().
    store[3] = -1;
    EXPECT_EQ(store.at(3), -1);
}
