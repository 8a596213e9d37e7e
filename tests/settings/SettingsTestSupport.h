/*
 * Base fixture for the settings tests: on top of the hosted-services fixture it installs a test
 * clock, signs in one user, and builds the QML harness lazily the first time a view is needed.
 * Tests load the Settings view through loadSettings, reach its controller, and find items, popups
 * included, with shown. They put request documents straight into the store with addRequest and
 * read usage counts back with taps and waitForTaps. TearDown releases the harness before the
 * hosted services are torn down.
 */
#pragma once

#include "tests/support/QmlTestHarness.h"
#include "tests/support/TestHostedServices.h"
#include "WexloBar/engine/AnalyticsTracker.h"
#include "WexloBar/engine/ServiceRequestRecord.h"
#include "WexloBar/settings/SettingsController.h"

#include <QQuickItem>
#include <QQuickWindow>

#include <chrono>
#include <memory>

// A real store and sign-in (the user "device-1"), a test clock and, for view tests, a QML
// harness with the Settings tab.
class SettingsTest : public HostedServicesTest
{
protected:
    static inline const QString user = QStringLiteral("device-1");

    void SetUp() override
    {
        HostedServicesTest::SetUp();
        // The clock pointer stays valid for the whole test; tests advance it to trigger timed
        // work.
        clock = &useTestClock(QDateTime(QDate(2025, 3, 4), QTime(10, 0), Qt::LocalTime));
        signIn(user);
    }

    void TearDown() override
    {
        harness.reset();
        HostedServicesTest::TearDown();
    }

    QmlTestHarness &views()
    {
        // Created on first use. Tests that must configure the monitor before loading create the
        // harness themselves.
        if (!harness)
            harness = std::make_unique<QmlTestHarness>();
        return *harness;
    }

    QQuickItem *loadSettings(QSize size = QSize(310, 500))
    {
        QQuickItem *root = views().loadView(QStringLiteral("WexloBar.Settings"), QStringLiteral("SettingsView"),
                                            views().withMonitor(), size);
        // A short settle lets the first layout pass finish before the root is returned.
        views().settle(std::chrono::milliseconds(20));
        return root;
    }

    SettingsController *controller() const
    {
        // Read from the root's controller property; null if that object is not a
        // SettingsController. A view must already be loaded.
        return qobject_cast<SettingsController *>(harness->rootObject()->property("controller").value<QObject *>());
    }

    // Any item in the window, popups included, by its objectName.
    QQuickItem *shown(const QString &name) const
    {
        // Breadth-first search from the window's content item, so items in popups are found too;
        // the first match in that order wins.
        QList<QQuickItem *> pending{harness->window()->contentItem()};
        while (!pending.isEmpty()) {
            QQuickItem *current = pending.takeFirst();
            if (current->objectName() == name)
                return current;
            pending.append(current->childItems());
        }
        return nullptr;
    }

    // A request document of `owner`, straight into the store.
    void addRequest(const QString &id, const QString &owner, std::optional<QString> name, FieldValue status,
                    QDateTime requestedAt)
    {
        // The owner, the request time and an empty status-page URL are always written. The name
        // and status are written only when given, so tests can store documents that lack them.
        FieldMap fields{{ServiceRequestRecord::deviceIdField, FieldValue::text(owner)},
                        {ServiceRequestRecord::requestedAtField, FieldValue::timestamp(requestedAt)},
                        {ServiceRequestRecord::statusPageURLField, FieldValue::text(QString())}};
        if (name)
            fields.insert(ServiceRequestRecord::serviceNameField, FieldValue::text(*name));
        if (!status.isNull())
            fields.insert(ServiceRequestRecord::statusField, status);
        runTask(sqliteStore->setData({ServiceRequestRecord::collection, id}, fields));
    }

    // How often a usage event reached the store.
    qint64 taps(AnalyticsEvent event)
    {
        // The count lives in the feature_analytics collection, in a document keyed by the event's
        // raw value.
        const DocumentSnapshot doc = storedDocument(QStringLiteral("feature_analytics"), AnalyticsEvents::rawValue(event));
        // A missing document, a missing totalTaps field or a non-integer value all count as zero.
        const std::optional<FieldValue> total = doc.exists ? doc.field(QStringLiteral("totalTaps")) : std::nullopt;
        return total ? total->integerValue().value_or(0) : 0;
    }
    bool waitForTaps(AnalyticsEvent event, qint64 count)
    {
        return waitUntil([&] { return taps(event) >= count; }, std::chrono::seconds(3));
    }

    TestClock *clock = nullptr;
    std::unique_ptr<QmlTestHarness> harness;
};
