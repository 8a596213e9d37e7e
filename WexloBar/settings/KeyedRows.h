#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QString>

// The rows of a list model that changes in place. A new list is applied as removals, moves,
// insertions and changes of single rows, matched by key (never a reset), so a view keeps the
// delegates of the rows that stay. `Row` has key() (a QString) and ==.
template <typename Row>
class KeyedRows : public QAbstractListModel
{
public:
    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : int(m_rows.size());
    }

    const QList<Row> &rows() const { return m_rows; }
    // The row an index of this model points at; nullptr for any other index.
    const Row *rowAt(const QModelIndex &index) const
    {
        if (!index.isValid() || index.parent().isValid() || index.row() < 0 || index.row() >= m_rows.size())
            return nullptr;
        return &m_rows.at(index.row());
    }

protected:
    // Brings the rows to `incoming`, in its order; a repeated key keeps its first place.
    // Returns whether the number of rows changed.
    bool setRows(const QList<Row> &incoming)
    {
        QList<Row> wanted;
        QSet<QString> keys;
        for (const Row &row : incoming) {
            if (!keys.contains(row.key())) {
                keys.insert(row.key());
                wanted.append(row);
            }
        }
        const qsizetype before = m_rows.size();

        for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
            if (keys.contains(m_rows.at(i).key()))
                continue;
            beginRemoveRows(QModelIndex(), int(i), int(i));
            m_rows.removeAt(i);
            endRemoveRows();
        }

        // Place by place: a row already there stays, one further down moves up, a new one is
        // inserted; a row whose content differs announces the change.
        for (qsizetype i = 0; i < wanted.size(); ++i) {
            const Row &row = wanted.at(i);
            const qsizetype found = indexOf(row.key(), i);
            if (found < 0) {
                beginInsertRows(QModelIndex(), int(i), int(i));
                m_rows.insert(i, row);
                endInsertRows();
                continue;
            }
            if (found != i) {
                beginMoveRows(QModelIndex(), int(found), int(found), QModelIndex(), int(i));
                m_rows.move(found, i);
                endMoveRows();
            }
            if (!(m_rows.at(i) == row)) {
                m_rows[i] = row;
                const QModelIndex changed = index(int(i));
                emit dataChanged(changed, changed);
            }
        }
        return m_rows.size() != before;
    }

private:
    qsizetype indexOf(const QString &key, qsizetype from) const
    {
        for (qsizetype i = from; i < m_rows.size(); ++i) {
            if (m_rows.at(i).key() == key)
                return i;
        }
        return -1;
    }

    QList<Row> m_rows;
};
