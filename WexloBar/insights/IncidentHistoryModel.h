#pragma once

#include "WexloBar/insights/IncidentRecord.h"
#include "WexloBar/ui/KeyedListModel.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <QtQml/qqmlregistration.h>
#include <QVariantMap>

// One line of the History list, as it is drawn.
struct IncidentHistoryRow
{
    QString recordId;
    QString dayKey; // the local date, "yyyy-MM-dd": the list's section
    QString dayTitle;
    bool firstOfDay = false; // the card's top corners
    bool lastOfDay = false;  // its bottom corners; no divider below
    QString serviceName;
    QString fromLabel;
    QString toLabel;
    QString toTone;  // Theme colour names
    QString dotTone;
    QString durationText; // empty when none is shown
    QString timeText;

    bool operator==(const IncidentHistoryRow &) const = default;
};

// The History list: a row per record, newest day first and the records of a day in their
// order. A new load is applied row by row (removals, moves, insertions, changed rows; never a
// reset), each record known by its document id.
class IncidentHistoryModel : public KeyedListModel<IncidentHistoryRow>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The History list comes from its controller")
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // The section titles by day key, as the last rows were derived: a section header lives on
    // across loads, so it reads its title here rather than working one out when it is made.
    Q_PROPERTY(QVariantMap dayTitles READ dayTitles NOTIFY dayTitlesChanged)

public:
    enum Role {
        RecordIdRole = Qt::UserRole + 1,
        DayKeyRole,
        DayTitleRole,
        FirstOfDayRole,
        LastOfDayRole,
        ServiceNameRole,
        FromLabelRole,
        ToLabelRole,
        ToToneRole,
        DotToneRole,
        DurationTextRole,
        TimeTextRole,
    };

    // The rows for records (newest first), with day titles as of `now`.
    static QList<IncidentHistoryRow> rowsFor(const QList<IncidentRecord> &records, const QDateTime &now);

    explicit IncidentHistoryModel(QObject *parent = nullptr);

    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    int count() const { return rowCount(); }
    QVariantMap dayTitles() const { return m_dayTitles; }
    // Applies new rows (a repeated record id keeps its first place).
    void setRows(const QList<IncidentHistoryRow> &rows);

signals:
    void countChanged();
    void dayTitlesChanged();

private:
    QVariantMap m_dayTitles;
};
