#pragma once

#include "tests/services/ServicesTestSupport.h"
#include "tests/support/ShownItems.h"
#include "WexloBar/engine/IncidentLogDocument.h"
#include "WexloBar/services/MyStackController.h"
#include "WexloBar/services/MyStackSheetController.h"

#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

// The My Stack tab in the popover window (380 × 500, the tab itself as wide as the window
// here), its sheet in the window's overlay, and the shared incident log the health reads.
class MyStackTest : public ServicesTest
{
protected:
    QQuickItem *loadMyStack(QSize size = QSize(380, 500)) { return loadTab(QStringLiteral("MyStackTabView"), size); }
    MyStackController *controller() const { return tabController<MyStackController>(); }
    MyStackSheetController *sheet() const { return controller() ? controller()->sheet() : nullptr; }

    // Any visible item of the window, the sheet in its overlay included, by objectName.
    QQuickItem *find(const QString &name) const { return findShownItem(harness->window()->contentItem(), name); }
    bool shows(const QString &name) const { return find(name) != nullptr; }
    QString textOf(const QString &name) const
    {
        QQuickItem *item = find(name);
        return item ? item->property("text").toString() : QStringLiteral("<%1 not shown>").arg(name);
    }
    void click(const QString &name, QPointF at = QPointF(-1, -1))
    {
        QQuickItem *item = find(name);
        ASSERT_NE(item, nullptr) << name.toStdString();
        views().click(item, Qt::LeftButton, at);
        views().settle(std::chrono::milliseconds(20));
    }
    // The chips' names, left to right and row by row.
    QStringList chips() const
    {
        QQuickItem *flow = find(QStringLiteral("stackChips"));
        QList<QQuickItem *> items;
        if (flow)
            for (QQuickItem *child : flow->childItems())
                if (child->objectName().startsWith(QLatin1String("chip:")))
                    items.append(child);
        std::sort(items.begin(), items.end(), [](QQuickItem *a, QQuickItem *b) {
            return a->y() != b->y() ? a->y() < b->y() : a->x() < b->x();
        });
        QStringList names;
        for (QQuickItem *item : items)
            names.append(item->findChild<QQuickItem *>(QStringLiteral("chipName"))->property("text").toString());
        return names;
    }

    // Opens the sheet with the set-up or edit button and waits until it stands.
    void openSheet()
    {
        click(shows(QStringLiteral("setUpButton")) ? QStringLiteral("setUpButton") : QStringLiteral("editButton"));
        ASSERT_TRUE(waitUntil([&] {
            QObject *popup = harness->findObject(QStringLiteral("myStackSheet"));
            return popup && popup->property("opened").toBool();
        }, std::chrono::seconds(3)));
    }
    bool sheetOpen() const
    {
        QObject *popup = harness->findObject(QStringLiteral("myStackSheet"));
        return popup && popup->property("visible").toBool();
    }
    QStringList sheetRows() const { return sheet()->groupedServices()->names(); }
    // Real keys into the sheet's search field, which has the focus when the sheet opens.
    void type(const QString &text)
    {
        for (QChar c : text)
            QTest::keyClick(views().window(), c.toLatin1());
        views().settle(std::chrono::milliseconds(20));
    }

    // The health queries that reached the store so far.
    qsizetype healthQueries() const
    {
        qsizetype n = 0;
        for (const Query &query : store->queries)
            n += query.collection() == QLatin1String(IncidentLogDocument::collection);
        return n;
    }
    // Lets started computations run and their queries land.
    void settleHealth() { views().settle(std::chrono::milliseconds(150)); }

    // One document of the shared log, `minutesAgo` before the test clock's now.
    void logIncident(const QString &service, const char *status, int minutesAgo)
    {
        runTask(sqliteStore->setData(
            {QString::fromLatin1(IncidentLogDocument::collection),
             QStringLiteral("%1_%2_%3").arg(service, QLatin1String(status)).arg(minutesAgo)},
            {{QStringLiteral("serviceName"), FieldValue::text(service)},
             {QStringLiteral("status"), FieldValue::text(QLatin1String(status))},
             {QStringLiteral("timestamp"), FieldValue::timestamp(clock->now().addSecs(-60 * minutesAgo))}}));
    }
};
