#include "WexloBar/insights/IncidentHistoryModel.h"

#include "WexloBar/insights/IncidentHistoryView.h"
#include "WexloBar/insights/IncidentRow.h"

#include <QSet>

QList<IncidentHistoryRow> IncidentHistoryModel::rowsFor(const QList<IncidentRecord> &records, const QDateTime &now)
{
    const QMap<QDateTime, QList<IncidentRecord>> days = IncidentHistoryView::groupByDay(records);
    QList<IncidentHistoryRow> rows;
    rows.reserve(records.size());
    for (auto day = days.constEnd(); day != days.constBegin();) {
        --day; // newest day first
        const QString key = day.key().date().toString(Qt::ISODate);
        const QString title = IncidentHistoryView::dayTitle(day.key(), now);
        const QList<IncidentRecord> &dayRecords = day.value();
        for (qsizetype i = 0; i < dayRecords.size(); ++i) {
            const IncidentRecord &record = dayRecords.at(i);
            rows.append({
                record.id,
                key,
                title,
                i == 0,
                i + 1 == dayRecords.size(),
                record.serviceName,
                IncidentRow::statusLabel(record.fromStatus),
                IncidentRow::statusLabel(record.toStatus),
                IncidentRow::labelTone(record.toStatus),
                IncidentRow::dotTone(record.toStatus),
                IncidentRow::durationText(record.toStatus, record.duration),
                IncidentRow::timeText(record.timestamp),
            });
        }
    }
    return rows;
}

IncidentHistoryModel::IncidentHistoryModel(QObject *parent) : QAbstractListModel(parent) {}

int IncidentHistoryModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant IncidentHistoryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= m_rows.size())
        return {};
    const IncidentHistoryRow &row = m_rows.at(index.row());
    switch (role) {
    case RecordIdRole: return row.recordId;
    case DayKeyRole: return row.dayKey;
    case DayTitleRole: return row.dayTitle;
    case FirstOfDayRole: return row.firstOfDay;
    case LastOfDayRole: return row.lastOfDay;
    case ServiceNameRole: return row.serviceName;
    case FromLabelRole: return row.fromLabel;
    case ToLabelRole: return row.toLabel;
    case ToToneRole: return row.toTone;
    case DotToneRole: return row.dotTone;
    case DurationTextRole: return row.durationText;
    case TimeTextRole: return row.timeText;
    default: return {};
    }
}

QHash<int, QByteArray> IncidentHistoryModel::roleNames() const
{
    return {
        {RecordIdRole, "recordId"},
        {DayKeyRole, "dayKey"},
        {DayTitleRole, "dayTitle"},
        {FirstOfDayRole, "firstOfDay"},
        {LastOfDayRole, "lastOfDay"},
        {ServiceNameRole, "serviceName"},
        {FromLabelRole, "fromLabel"},
        {ToLabelRole, "toLabel"},
        {ToToneRole, "toTone"},
        {DotToneRole, "dotTone"},
        {DurationTextRole, "durationText"},
        {TimeTextRole, "timeText"},
    };
}

void IncidentHistoryModel::setRows(const QList<IncidentHistoryRow> &incoming)
{
    QList<IncidentHistoryRow> rows;
    QSet<QString> ids;
    rows.reserve(incoming.size());
    for (const IncidentHistoryRow &row : incoming) {
        if (!ids.contains(row.recordId)) {
            ids.insert(row.recordId);
            rows.append(row);
        }
    }
    const qsizetype before = m_rows.size();

    // Records that are gone leave first.
    for (qsizetype i = m_rows.size() - 1; i >= 0; --i) {
        if (ids.contains(m_rows.at(i).recordId))
            continue;
        beginRemoveRows(QModelIndex(), int(i), int(i));
        m_rows.removeAt(i);
        endRemoveRows();
    }

    // Then place by place: a record already there stays (and is redrawn when it reads
    // differently), one further down moves up, a new one is inserted.
    QHash<QString, qsizetype> position;
    for (qsizetype i = 0; i < m_rows.size(); ++i)
        position.insert(m_rows.at(i).recordId, i);
    for (qsizetype i = 0; i < rows.size(); ++i) {
        const IncidentHistoryRow &row = rows.at(i);
        const auto found = position.constFind(row.recordId);
        if (found == position.constEnd()) {
            beginInsertRows(QModelIndex(), int(i), int(i));
            m_rows.insert(i, row);
            endInsertRows();
        } else if (*found != i) {
            beginMoveRows(QModelIndex(), int(*found), int(*found), QModelIndex(), int(i));
            m_rows.move(*found, i);
            endMoveRows();
        }
        if (found == position.constEnd() || *found != i) {
            // Everything from here on shifted by one place.
            for (qsizetype k = i; k < m_rows.size(); ++k)
                position.insert(m_rows.at(k).recordId, k);
        }
        if (m_rows.at(i) != row) {
            m_rows[i] = row;
            const QModelIndex changed = index(int(i));
            emit dataChanged(changed, changed);
        }
    }

    if (m_rows.size() != before)
        emit countChanged();
}
