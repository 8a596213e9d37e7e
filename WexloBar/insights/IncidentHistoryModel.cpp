/*
 * Turns incident records into the History list's drawn rows and serves them to views. rowsFor
 * groups the records by local day, walks the days from newest to oldest and flattens them into
 * rows that carry their day's key, title and card-corner flags. setRows hands those rows to the
 * keyed base model, matched by record id, and rebuilds the day-title map that section headers
 * read. data and roleNames expose each row field under the role names below.
 */
#include "WexloBar/insights/IncidentHistoryModel.h"

#include "WexloBar/insights/IncidentHistoryView.h"
#include "WexloBar/insights/IncidentRow.h"

namespace {

// The base model matches rows across loads by this key: the document id alone.
QString keyOf(const IncidentHistoryRow &row)
{
    return row.recordId;
}

} // namespace

QList<IncidentHistoryRow> IncidentHistoryModel::rowsFor(const QList<IncidentRecord> &records, const QDateTime &now)
{
    const QMap<QDateTime, QList<IncidentRecord>> days = IncidentHistoryView::groupByDay(records);
    QList<IncidentHistoryRow> rows;
    rows.reserve(records.size());
    // QMap keeps its keys ascending, so the iterator starts at the end and steps back before each
    // read, giving the newest day first. For example, with days D and D+1, the rows of D+1 come
    // first. Within a day, records keep the list order from groupByDay.
    for (auto day = days.constEnd(); day != days.constBegin();) {
        --day; // newest day first
        const QString key = day.key().date().toString(Qt::ISODate);
        const QString title = IncidentHistoryView::dayTitle(day.key(), now);
        const QList<IncidentRecord> &dayRecords = day.value();
        // A day with a single record gets both firstOfDay and lastOfDay true, so its card is
        // rounded at the top and the bottom.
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

IncidentHistoryModel::IncidentHistoryModel(QObject *parent) : KeyedListModel(parent)
{
    setOneRowPerChange(true);
}

QVariant IncidentHistoryModel::data(const QModelIndex &index, int role) const
{
    // An index outside the rows gives an empty QVariant for every role.
    if (!isRow(index))
        return {};
    const IncidentHistoryRow &row = rowAt(index.row());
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

void IncidentHistoryModel::setRows(const QList<IncidentHistoryRow> &rows)
{
    // countChanged follows only when the base's setRows returns true.
    if (KeyedListModel::setRows(rows, keyOf))
        emit countChanged();
    // The titles are rebuilt from the new rows. An unchanged set of day keys can still differ here
    // after midnight, when "Today" becomes "Yesterday", and that emission is what tells the
    // existing headers.
    QVariantMap titles;
    for (const IncidentHistoryRow &row : rows)
        titles.insert(row.dayKey, row.dayTitle);
    if (titles != m_dayTitles) {
        m_dayTitles = titles;
        emit dayTitlesChanged();
    }
}
