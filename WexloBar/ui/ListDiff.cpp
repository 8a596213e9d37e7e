#include "WexloBar/ui/ListDiff.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace {

// Counts occupied places in O(log n): how many rows stand before a place while rows move.
class PlaceCounter
{
public:
    explicit PlaceCounter(const std::vector<int> &occupied) : m_tree(occupied.size() + 1, 0)
    {
        for (std::size_t i = 0; i < occupied.size(); ++i) {
            m_tree[i + 1] += occupied[i];
            const std::size_t parent = (i + 1) + ((i + 1) & -(i + 1));
            if (parent < m_tree.size())
                m_tree[parent] += m_tree[i + 1];
        }
    }
    void add(int place, int delta)
    {
        for (std::size_t i = std::size_t(place) + 1; i < m_tree.size(); i += i & -i)
            m_tree[i] += delta;
    }
    // How many occupied places lie before `place`.
    int before(int place) const
    {
        int sum = 0;
        for (std::size_t i = std::size_t(place); i > 0; i -= i & -i)
            sum += m_tree[i];
        return sum;
    }

private:
    std::vector<int> m_tree;
};

// Which of `sequence` (distinct values) form a longest increasing subsequence.
std::vector<bool> longestIncreasingRun(const std::vector<int> &sequence)
{
    const std::size_t n = sequence.size();
    std::vector<int> tails; // tails[l]: the position whose value ends the best run of length l + 1
    std::vector<int> previous(n, -1);
    for (std::size_t i = 0; i < n; ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), sequence[i],
                                         [&](int position, int value) { return sequence[std::size_t(position)] < value; });
        if (at != tails.begin())
            previous[i] = *(at - 1);
        if (at == tails.end())
            tails.push_back(int(i));
        else
            *at = int(i);
    }
    std::vector<bool> inRun(n, false);
    for (int i = tails.empty() ? -1 : tails.back(); i >= 0; i = previous[std::size_t(i)])
        inRun[std::size_t(i)] = true;
    return inRun;
}

} // namespace

namespace ListDiff {

QList<Change> between(const QList<QString> &before, const QList<QString> &after)
{
    QList<Change> changes;
    QHash<QString, int> placeAfter;
    placeAfter.reserve(after.size());
    for (qsizetype j = 0; j < after.size(); ++j)
        placeAfter.insert(after.at(j), int(j));

    // Removals, front to back, adjacent rows together; what stays, in its old order.
    std::vector<int> keptTarget;
    keptTarget.reserve(std::size_t(std::min(before.size(), after.size())));
    std::vector<int> keptAt(std::size_t(after.size()), -1);
    int removed = 0;
    for (qsizetype i = 0; i < before.size();) {
        const auto found = placeAfter.constFind(before.at(i));
        if (found != placeAfter.constEnd()) {
            keptAt[std::size_t(*found)] = int(keptTarget.size());
            keptTarget.push_back(*found);
            ++i;
            continue;
        }
        const qsizetype start = i;
        while (i < before.size() && !placeAfter.contains(before.at(i)))
            ++i;
        changes.append({Change::remove, int(start) - removed, int(i - 1) - removed, 0});
        removed += int(i - start);
    }

    // The kept rows' order in the new list (rank), and the ones that keep still.
    const std::size_t kept = keptTarget.size();
    std::vector<int> rankOf(kept), byRank(kept);
    int nextRank = 0;
    for (int k : keptAt) {
        if (k >= 0) {
            rankOf[std::size_t(k)] = nextRank;
            byRank[std::size_t(nextRank++)] = k;
        }
    }
    const std::vector<bool> still = longestIncreasingRun(rankOf);

    // Places: each kept row has its final place, in rank order; a row waiting to move sits in
    // front of the next still row after it in the old order (or at the end), in old order.
    // While rows move, the occupied places in place order are the list as it stands.
    const int end = int(kept);
    std::vector<int> waitsBefore(kept, end);
    for (int k = int(kept) - 1, next = end; k >= 0; --k) {
        if (still[std::size_t(k)])
            next = rankOf[std::size_t(k)];
        else
            waitsBefore[std::size_t(k)] = next;
    }
    std::vector<int> waiting(kept + 1, 0);
    for (std::size_t k = 0; k < kept; ++k)
        if (!still[k])
            ++waiting[std::size_t(waitsBefore[k])];
    std::vector<int> waitStart(kept + 1), finalPlace(kept);
    int place = 0;
    for (std::size_t r = 0; r < kept; ++r) {
        if (still[std::size_t(byRank[r])]) {
            waitStart[r] = place;
            place += waiting[r];
        }
        finalPlace[r] = place++;
    }
    waitStart[kept] = place;
    place += waiting[kept];
    std::vector<int> occupied(std::size_t(place), 0), waitPlace(kept, -1);
    for (std::size_t k = 0; k < kept; ++k) {
        if (still[k])
            occupied[std::size_t(finalPlace[std::size_t(rankOf[k])])] = 1;
        else
            occupied[std::size_t(waitPlace[k] = waitStart[std::size_t(waitsBefore[k])]++)] = 1;
    }

    // Moves, in new order: each moving row goes to its final place, right after the row that
    // precedes it in the new list. Rows that wait side by side and follow each other in the
    // new list move as one range.
    PlaceCounter rows(occupied);
    for (std::size_t r = 0; r < kept;) {
        const int k = byRank[r];
        if (still[std::size_t(k)]) {
            ++r;
            continue;
        }
        std::size_t runEnd = r + 1;
        while (runEnd < kept && !still[std::size_t(byRank[runEnd])]
               && waitPlace[std::size_t(byRank[runEnd])] == waitPlace[std::size_t(byRank[runEnd - 1])] + 1)
            ++runEnd;
        const int count = int(runEnd - r);
        const int from = rows.before(waitPlace[std::size_t(k)]);
        for (std::size_t s = r; s < runEnd; ++s)
            rows.add(waitPlace[std::size_t(byRank[s])], -1);
        const int to = rows.before(finalPlace[r]);
        for (std::size_t s = r; s < runEnd; ++s)
            rows.add(finalPlace[s], 1);
        if (to != from)
            changes.append({Change::move, from, from + count - 1, to > from ? to + count : to});
        r = runEnd;
    }

    // Insertions, front to back: every earlier row of the new list is in place by then.
    for (qsizetype j = 0; j < after.size();) {
        if (keptAt[std::size_t(j)] >= 0) {
            ++j;
            continue;
        }
        const qsizetype start = j;
        while (j < after.size() && keptAt[std::size_t(j)] < 0)
            ++j;
        changes.append({Change::insert, int(start), int(j - 1), 0});
    }
    return changes;
}

} // namespace ListDiff
