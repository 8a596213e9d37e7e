#pragma once

#include <QtGlobal>

#include <algorithm>
#include <iterator>
#include <utility>
#include <vector>

// The rows of a list model while row changes are applied one by one: a list kept in chunks of
// about a hundred rows, so that removing, inserting or moving a range costs about the size of a
// chunk plus the number of chunks, wherever it lies, instead of shifting every row after it.
// Reading a row finds its chunk by binary search.
template <typename T>
class RowStore
{
public:
    qsizetype size() const { return m_size; }

    const T &at(qsizetype i) const
    {
        const auto [chunk, offset] = locate(i);
        return m_chunks[chunk][std::size_t(offset)];
    }
    T &operator[](qsizetype i)
    {
        const auto [chunk, offset] = locate(i);
        return m_chunks[chunk][std::size_t(offset)];
    }

    // Takes `count` rows out at `first`, handing each to `gone`.
    template <typename Gone>
    void remove(qsizetype first, qsizetype count, Gone &&gone)
    {
        std::vector<T> taken = take(first, count);
        for (T &row : taken)
            gone(std::move(row));
    }

    // Puts `rows` in at `at`, in their order.
    void insert(qsizetype at, std::vector<T> rows) { put(at, std::move(rows)); }

    // Moves rows first..last before row `destination` (counted before the move).
    void move(qsizetype first, qsizetype last, qsizetype destination)
    {
        const qsizetype count = last - first + 1;
        std::vector<T> rows = take(first, count);
        put(destination > last ? destination - count : destination, std::move(rows));
    }

private:
    static constexpr std::size_t chunkSize = 128;

    std::pair<std::size_t, qsizetype> locate(qsizetype i) const
    {
        // The last chunk that starts at or before i.
        const auto after = std::upper_bound(m_starts.begin(), m_starts.end(), i);
        const std::size_t chunk = std::size_t(std::distance(m_starts.begin(), after)) - 1;
        return {chunk, i - m_starts[chunk]};
    }

    std::vector<T> take(qsizetype first, qsizetype count)
    {
        std::vector<T> taken;
        taken.reserve(std::size_t(count));
        auto [chunk, offset] = locate(first);
        const std::size_t touched = chunk;
        while (count > 0) {
            std::vector<T> &rows = m_chunks[chunk];
            const qsizetype here = std::min<qsizetype>(count, qsizetype(rows.size()) - offset);
            const auto begin = rows.begin() + offset;
            std::move(begin, begin + here, std::back_inserter(taken));
            rows.erase(begin, begin + here);
            count -= here;
            m_size -= here;
            if (rows.empty())
                m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(chunk));
            else
                ++chunk;
            offset = 0;
        }
        // A chunk left small joins a neighbour, so chunks never dwindle to single rows.
        std::size_t changedFrom = touched;
        if (touched < m_chunks.size() && m_chunks[touched].size() < chunkSize / 2) {
            if (touched > 0 && joinWithNext(touched - 1))
                changedFrom = touched - 1;
            else
                joinWithNext(touched);
        }
        countFrom(changedFrom);
        return taken;
    }

    void put(qsizetype at, std::vector<T> rows)
    {
        if (rows.empty())
            return;
        m_size += qsizetype(rows.size());
        if (m_chunks.empty()) {
            m_chunks.push_back(std::move(rows));
            splitIfLarge(0);
            countFrom(0);
            return;
        }
        // The end of the list belongs to the last chunk.
        auto [chunk, offset] = at >= m_size - qsizetype(rows.size()) ? std::pair(m_chunks.size() - 1, qsizetype(m_chunks.back().size()))
                                                                    : locate(at);
        std::vector<T> &into = m_chunks[chunk];
        into.insert(into.begin() + offset, std::make_move_iterator(rows.begin()), std::make_move_iterator(rows.end()));
        splitIfLarge(chunk);
        countFrom(chunk);
    }

    void splitIfLarge(std::size_t chunk)
    {
        if (m_chunks[chunk].size() <= 2 * chunkSize)
            return;
        std::vector<T> whole = std::move(m_chunks[chunk]);
        std::vector<std::vector<T>> pieces;
        for (std::size_t from = 0; from < whole.size(); from += chunkSize) {
            const std::size_t to = std::min(whole.size(), from + chunkSize);
            pieces.emplace_back(std::make_move_iterator(whole.begin() + std::ptrdiff_t(from)),
                                std::make_move_iterator(whole.begin() + std::ptrdiff_t(to)));
        }
        m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(chunk));
        m_chunks.insert(m_chunks.begin() + std::ptrdiff_t(chunk), std::make_move_iterator(pieces.begin()),
                        std::make_move_iterator(pieces.end()));
    }

    bool joinWithNext(std::size_t chunk)
    {
        if (chunk + 1 >= m_chunks.size() || m_chunks[chunk].size() + m_chunks[chunk + 1].size() > 2 * chunkSize)
            return false;
        std::vector<T> &next = m_chunks[chunk + 1];
        std::move(next.begin(), next.end(), std::back_inserter(m_chunks[chunk]));
        m_chunks.erase(m_chunks.begin() + std::ptrdiff_t(chunk + 1));
        return true;
    }

    // The first row of every chunk from `chunk` on (those before it are unchanged).
    void countFrom(std::size_t chunk)
    {
        m_starts.resize(m_chunks.size());
        chunk = std::min(chunk, m_chunks.size());
        qsizetype start = chunk == 0 ? 0 : m_starts[chunk - 1] + qsizetype(m_chunks[chunk - 1].size());
        for (std::size_t c = chunk; c < m_chunks.size(); ++c) {
            m_starts[c] = start;
            start += qsizetype(m_chunks[c].size());
        }
    }

    std::vector<std::vector<T>> m_chunks;
    std::vector<qsizetype> m_starts;
    qsizetype m_size = 0;
};
