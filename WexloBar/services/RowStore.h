#pragma once

#include <QtGlobal>

#include <algorithm>
#include <utility>
#include <vector>

// The rows of a list model while row changes are applied one by one: an array with a gap
// (free slots) that follows the place being changed, so that removals and insertions made
// front to back cost O(n) together instead of O(n) each. Moves rotate the range they cross.
// Between changes it reads as a plain list.
template <typename T>
class RowStore
{
public:
    qsizetype size() const { return qsizetype(m_items.size()) - gapSize(); }
    const T &at(qsizetype i) const { return m_items[std::size_t(i < m_gapStart ? i : i + gapSize())]; }
    T &operator[](qsizetype i) { return m_items[std::size_t(i < m_gapStart ? i : i + gapSize())]; }

    // Takes `count` rows out at `first`, handing each to `gone`.
    template <typename Gone>
    void remove(qsizetype first, qsizetype count, Gone gone)
    {
        moveGapTo(first);
        for (qsizetype i = 0; i < count; ++i)
            gone(std::exchange(m_items[std::size_t(m_gapEnd + i)], T()));
        m_gapEnd += count;
    }

    // Makes room for `count` more rows before a run of insertions.
    void reserve(qsizetype count)
    {
        if (gapSize() >= count)
            return;
        m_items.insert(m_items.begin() + m_gapEnd, std::size_t(count - gapSize()), T());
        m_gapEnd = m_gapStart + count;
    }

    void insert(qsizetype at, T row)
    {
        reserve(1);
        moveGapTo(at);
        m_items[std::size_t(m_gapStart++)] = std::move(row);
    }

    // Moves rows first..last before row `destination` (counted before the move).
    void move(qsizetype first, qsizetype last, qsizetype destination)
    {
        close();
        const auto begin = m_items.begin();
        if (destination < first)
            std::rotate(begin + destination, begin + first, begin + last + 1);
        else
            std::rotate(begin + first, begin + last + 1, begin + destination);
    }

    // Gives the free slots back.
    void close()
    {
        moveGapTo(size());
        m_items.resize(std::size_t(m_gapStart));
        m_gapEnd = m_gapStart;
    }

private:
    qsizetype gapSize() const { return m_gapEnd - m_gapStart; }

    void moveGapTo(qsizetype at)
    {
        const auto begin = m_items.begin();
        if (at > m_gapStart) {
            std::move(begin + m_gapEnd, begin + m_gapEnd + (at - m_gapStart), begin + m_gapStart);
            m_gapEnd += at - m_gapStart;
        } else if (at < m_gapStart) {
            std::move_backward(begin + at, begin + m_gapStart, begin + m_gapEnd);
            m_gapEnd -= m_gapStart - at;
        }
        m_gapStart = at;
    }

    std::vector<T> m_items;
    qsizetype m_gapStart = 0;
    qsizetype m_gapEnd = 0;
};
