/*
 * Checks that ServiceListModel applies a new service list row by row with insert, remove and move
 * signals and never with a reset. Each service that survives an update keeps the same
 * ServiceRowState object, and repeated names collapse to their first place. New values flow into
 * the existing rows, which announce a change only when a value differs. The helpers build default
 * services from space-separated names.
 */
#include "tests/support/StatusManagerTestAccess.h"
#include "WexloBar/services/ServiceListModel.h"

#include <QAbstractItemModelTester>
#include <QPointer>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

// One default service per name, in order and with repeats kept, so the model itself must handle
// duplicates.
QList<ProxyService> named(const QStringList &names)
{
    QList<ProxyService> list;
    for (const QString &name : names)
        list.append(makeService(name));
    return list;
}

QStringList split(const char *names)
{
    // SkipEmptyParts makes "" yield no names, which gives the empty-list cases.
    return QString::fromLatin1(names).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

} // namespace

TEST(ServiceListModelTest, ChangesRowByRowAndNeverResets)
{
    struct Case { const char *from; const char *to; int inserted; int removed; int moved; };
    // The counts are signal emissions: "C A B" is one move of C to the front, "D C B A" takes
    // three moves, and "B X C" is one removal of A and one insertion of X.
    const Case cases[] = {
        {"", "A B C", 3, 0, 0},
        {"A B C", "A B C", 0, 0, 0},
        {"A B C", "A C", 0, 1, 0},
        {"A C", "A B C", 1, 0, 0},
        {"A B C", "C A B", 0, 0, 1},
        {"A B C D", "D C B A", 0, 0, 3},
        {"A B C", "B X C", 1, 1, 0},
        {"A B C", "", 0, 3, 0},
        {"A B", "A A B", 0, 0, 0}, // a repeated name keeps its first place
    };
    for (const Case &c : cases) {
        ServiceListModel model;
        // Fatal mode stops at the first mismatch between the emitted signals and the row counts,
        // during both updates.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        model.setServices(named(split(c.from)));
        // QPointer turns a row deleted by the update into null, so a lost row fails the comparison
        // below instead of leaving a dangling pointer.
        QHash<QString, QPointer<ServiceRowState>> before;
        for (const QString &name : model.names())
            before.insert(name, model.rowFor(name));

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        model.setServices(named(split(c.to)));

        const std::string label = std::string(c.from) + " -> " + c.to;
        // The expected order keeps the first occurrence of each name, mirroring how the model
        // drops repeats.
        QStringList expected;
        for (const QString &name : split(c.to))
            if (!expected.contains(name))
                expected.append(name);
        EXPECT_EQ(model.names(), expected) << label;
        EXPECT_EQ(resets.size(), 0) << label;
        EXPECT_EQ(inserted.size(), c.inserted) << label;
        EXPECT_EQ(removed.size(), c.removed) << label;
        EXPECT_EQ(moved.size(), c.moved) << label;
        // A service that stays keeps its row state.
        for (const QString &name : model.names()) {
            if (before.contains(name)) {
                EXPECT_EQ(model.rowFor(name), before.value(name).data()) << label << " " << name.toStdString();
            }
        }
        // Both roles are checked at each index, so a view reads the same row object that rowFor
        // returns.
        for (int i = 0; i < model.rowCount(); ++i) {
            const QModelIndex index = model.index(i);
            EXPECT_EQ(model.data(index, ServiceListModel::NameRole).toString(), expected.at(i));
            EXPECT_EQ(model.data(index, ServiceListModel::RowRole).value<QObject *>(), model.rowFor(expected.at(i)));
        }
    }
}

TEST(ServiceListModelTest, RowsTakeTheNewValuesOfTheirService)
{
    ServiceListModel model;
    model.setServices({makeService(QStringLiteral("A"), QStringLiteral("operational"))});
    ServiceRowState *row = model.rowFor(QStringLiteral("A"));
    QSignalSpy changed(row, &ServiceRowState::serviceChanged);
    // Status and message both change here, yet serviceChanged fires once, so the row announces
    // once per update rather than once per field.
    ProxyService next = makeService(QStringLiteral("A"), QStringLiteral("major_outage"));
    next.message = QStringLiteral("Down");
    model.setServices({next});
    EXPECT_EQ(model.rowFor(QStringLiteral("A")), row);
    EXPECT_EQ(row->status(), QStringLiteral("major_outage"));
    EXPECT_EQ(row->message(), QStringLiteral("Down"));
    EXPECT_EQ(changed.size(), 1);
    model.setServices({next}); // the same values announce nothing
    EXPECT_EQ(changed.size(), 1);
}
