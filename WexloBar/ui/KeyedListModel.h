#pragma once

#include "WexloBar/ui/ListDiff.h"
#include "WexloBar/ui/RowStore.h"

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>

// A list model whose rows are identified by a text key and which takes a whole new list at a
// time. The new list is applied as row changes (ListDiff: removals, moves, insertions of
// ranges), never a reset, so a view animates what comes, goes or moves, and a row that stays
// keeps its delegate. Subclasses add Q_OBJECT, their roles and data().
template <typename Row>
class KeyedListModel : public QAbstractListModel
{
public:
    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    // The list without repeated keys: a repeated key keeps its first place.
    template <typename Item, typename KeyOf>
    static QList<Item> withoutRepeats(const QList<Item> &items, KeyOf keyOf)
    {
        QList<Item> distinct;
        distinct.reserve(items.size());
        QSet<QString> seen;
        seen.reserve(items.size());
        for (const Item &item : items) {
            const QString key = keyOf(item);
            if (!seen.contains(key)) {
                seen.insert(key);
                distinct.append(item);
            }
        }
        return distinct;
    }

    // The rows in list order.
    QList<Row> rows() const
    {
        QList<Row> list;
        list.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            list.append(m_rows.at(i));
        return list;
    }

protected:
    using QAbstractListModel::QAbstractListModel;

    qsizetype size() const { return m_rows.size(); }
    const Row &rowAt(qsizetype i) const { return m_rows.at(i); }
    Row &rowAt(qsizetype i) { return m_rows[i]; }
    bool isRow(const QModelIndex &index) const
    {
        return index.isValid() && !index.parent().isValid() && index.row() >= 0 && index.row() < m_rows.size();
    }
    // The row an index of this model points at; nullptr for any other index.
    const Row *rowAt(const QModelIndex &index) const { return isRow(index) ? &m_rows.at(index.row()) : nullptr; }

    // Puts the rows in the order of `keys` (free of repeats). `keyOf(row)` names a row,
    // `make(j)` builds the row for keys[j], `gone(row)` takes a removed one.
    template <typename KeyOf, typename Make, typename Gone>
    void arrange(const QList<QString> &keys, KeyOf keyOf, Make make, Gone gone)
    {
        QList<QString> before;
        before.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            before.append(keyOf(m_rows.at(i)));
        const QList<ListDiff::Change> changes = ListDiff::between(before, keys);
        for (const ListDiff::Change &change : changes) {
            switch (change.kind) {
            case ListDiff::Change::remove:
                if (m_oneRowPerChange) {
                    for (int n = 0; n < change.count(); ++n)
                        removeRange(change.first, change.first, gone);
                } else {
                    removeRange(change.first, change.last, gone);
                }
                break;
            case ListDiff::Change::move:
                if (!m_oneRowPerChange) {
                    moveRange(change.first, change.last, change.destination);
                } else if (change.destination < change.first) {
                    for (int n = 0; n < change.count(); ++n)
                        moveRange(change.first + n, change.first + n, change.destination + n);
                } else {
                    for (int n = 0; n < change.count(); ++n)
                        moveRange(change.first, change.first, change.destination);
                }
                break;
            case ListDiff::Change::insert:
                if (m_oneRowPerChange) {
                    for (int j = change.first; j <= change.last; ++j)
                        insertRange(j, j, make);
                } else {
                    insertRange(change.first, change.last, make);
                }
                break;
            }
        }
    }

    // Announces every change row by row instead of as ranges of adjacent rows.
    void setOneRowPerChange(bool oneRow) { m_oneRowPerChange = oneRow; }

    // Rows that are values: puts `rows` (free of repeated keys) in place, then announces the
    // rows whose values changed. `produced(row)` hears of every row that is new or changed.
    // Returns whether the number of rows changed.
    template <typename KeyOf, typename Produced>
    bool replaceRows(const QList<Row> &rows, KeyOf keyOf, Produced produced)
    {
        const qsizetype before = m_rows.size();
        QList<QString> keys;
        keys.reserve(rows.size());
        for (const Row &row : rows)
            keys.append(keyOf(row));
        arrange(
            keys, keyOf,
            [&](int j) {
                produced(rows.at(j));
                return rows.at(j);
            },
            [](Row &&) {});
        QList<int> changed;
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (m_rows.at(i) == rows.at(i))
                continue;
            m_rows[i] = rows.at(i);
            produced(rows.at(i));
            changed.append(int(i));
        }
        announceChanged(changed);
        return m_rows.size() != before;
    }

    // Rows that are values, given in any number: a repeated key keeps its first place.
    template <typename KeyOf>
    bool setRows(const QList<Row> &rows, KeyOf keyOf)
    {
        return replaceRows(withoutRepeats(rows, keyOf), keyOf, [](const Row &) {});
    }

    // The `name` of every row, in list order (rows that are values with a name).
    QStringList rowNames() const
    {
        QStringList names;
        names.reserve(m_rows.size());
        for (qsizetype i = 0; i < m_rows.size(); ++i)
            names.append(m_rows.at(i).name);
        return names;
    }

    // The model itself as a role's value, for delegates that call back into it.
    QVariant selfAsValue() const { return QVariant::fromValue(static_cast<QObject *>(const_cast<KeyedListModel *>(this))); }

    // dataChanged for these rows (ascending), adjacent rows as one range unless each change
    // is announced on its own.
    void announceChanged(const QList<int> &rows)
    {
        for (qsizetype i = 0; i < rows.size();) {
            qsizetype end = i + 1;
            while (!m_oneRowPerChange && end < rows.size() && rows.at(end) == rows.at(end - 1) + 1)
                ++end;
            emit this->dataChanged(this->index(rows.at(i)), this->index(rows.at(end - 1)));
            i = end;
        }
    }

private:
    template <typename Gone>
    void removeRange(int first, int last, Gone &gone)
    {
        beginRemoveRows(QModelIndex(), first, last);
        m_rows.remove(first, last - first + 1, gone);
        endRemoveRows();
    }
    void moveRange(int first, int last, int destination)
    {
        beginMoveRows(QModelIndex(), first, last, QModelIndex(), destination);
        m_rows.move(first, last, destination);
        endMoveRows();
    }
    template <typename Make>
    void insertRange(int first, int last, Make &make)
    {
        std::vector<Row> rows;
        rows.reserve(std::size_t(last - first + 1));
        for (int j = first; j <= last; ++j)
            rows.push_back(make(j));
        beginInsertRows(QModelIndex(), first, last);
        m_rows.insert(first, std::move(rows));
        endInsertRows();
    }

    RowStore<Row> m_rows;
    bool m_oneRowPerChange = false;
};
