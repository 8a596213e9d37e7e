#pragma once

#include <QList>
#include <QString>

// The row changes that turn one list of keys into another, as a list model announces them:
// first the removals, then the moves, then the insertions, each a range of adjacent rows.
// The keys that stay in their longest ordered run (a longest increasing subsequence of their new
// places) keep still; every other key that stays moves once. Keys are compared by hash, so the
// whole costs O(n log n) for lists of n keys.
namespace ListDiff {

struct Change
{
    enum Kind { remove, move, insert };
    Kind kind = remove;
    // The rows first..last as the list stands just before this change. For an insertion, the
    // new rows' places, which are also their places in the new list.
    int first = 0;
    int last = 0;
    // For a move: the row before which the range goes, counted in the list before the move
    // (QAbstractItemModel::beginMoveRows's destinationChild).
    int destination = 0;

    int count() const { return last - first + 1; }
    friend bool operator==(const Change &, const Change &) = default;
};

// Both lists must be free of repeats.
QList<Change> between(const QList<QString> &before, const QList<QString> &after);

} // namespace ListDiff
