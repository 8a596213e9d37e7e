/*
 * Covers ServiceRowState, the state behind one service row. It checks which controls each status
 * offers, the labels and tones of components, and expansion with its analytics. It also checks
 * copying the incident link with a copied flag that the test clock clears, opening only web links,
 * and the report flow. That flow runs through confirmation, a failing and a working store,
 * persistence in the defaults, a row deleted mid-report and a malformed stored list. It relies on
 * the ServicesTest fixture's store, clock, opener, defaults and analytics tap counters.
 */
#include "tests/services/ServicesTestSupport.h"
#include "WexloBar/engine/StatusReporter.h"
#include "WexloBar/services/MonitorController.h"
#include "WexloBar/services/ServiceRowState.h"

#include <QClipboard>
#include <QGuiApplication>

namespace {

// One working and one broken component, so a row in a problem status has something affected to
// show.
QList<ServiceComponent> apiAndDashboard()
{
    return {{QStringLiteral("API"), QStringLiteral("operational")},
            {QStringLiteral("Dashboard"), QStringLiteral("major_outage")}};
}

} // namespace

class ServiceRowStateTest : public ServicesTest
{
};

TEST_F(ServiceRowStateTest, WhatTheRowOffersFollowsTheStatus)
{
    struct Case {
        const char *status;
        bool withComponents;
        bool affected;
        bool report;
        bool pulse;
        const char *tone;
    };
    // Only the three exact problem strings count as known problems and operational as the quiet
    // case; any other text, a case variant or empty gets gray and the report control. Every status
    // but operational shows the pulse button, and affected components need both a problem status
    // and a list.
    const Case cases[] = {
        {"operational", true, false, false, false, "green"},
        {"degraded", true, true, false, true, "orange"},
        {"partial_outage", true, true, false, true, "orange"},
        {"major_outage", true, true, false, true, "red"},
        {"major_outage", false, false, false, true, "red"},
        {"unknown", true, false, true, true, "gray"},
        {"weird", true, false, true, true, "gray"},
        {"Major_Outage", true, false, true, true, "gray"}, // exact text only
        {"", false, false, true, true, "gray"},
    };
    for (const Case &c : cases) {
        ServiceRowState row(service(QStringLiteral("Acme"), QString::fromLatin1(c.status), {},
                                    c.withComponents ? std::optional(apiAndDashboard()) : std::nullopt));
        EXPECT_EQ(row.hasAffectedComponents(), c.affected) << c.status;
        EXPECT_EQ(row.showsReportControl(), c.report) << c.status;
        EXPECT_EQ(row.showsPulseButton(), c.pulse) << c.status;
        EXPECT_EQ(row.statusTone().toStdString(), c.tone) << c.status;
        // The help text exists only when there are affected components to show.
        EXPECT_EQ(row.lineHelpText(), c.affected ? QStringLiteral("Show affected components") : QString()) << c.status;
    }
    // An empty component list is no list.
    ServiceRowState empty(service(QStringLiteral("Acme"), QStringLiteral("major_outage"), {}, QList<ServiceComponent>()));
    EXPECT_FALSE(empty.hasAffectedComponents());
    // Without affected components a toggle leaves the row closed.
    empty.toggleExpanded();
    EXPECT_FALSE(empty.isExpanded());

    ServiceRowState named(service(QStringLiteral("Acme \"Cloud\""), QStringLiteral("weird")));
    // The name is quoted as it stands; its own quotes are neither escaped nor stripped.
    EXPECT_EQ(named.reportHelpText(), QStringLiteral("Report Acme \"Cloud\" as broken"));
    EXPECT_EQ(named.reportMessage(),
              QStringLiteral("This will send \"Acme \"Cloud\"\" and its incident URL to the developer to investigate."));
}

TEST_F(ServiceRowStateTest, ComponentsCarryTheirLabelAndColour)
{
    // An operational component is labelled "Resolved", and an unrecognised status reads "Unknown"
    // in gray.
    ServiceRowState row(service(QStringLiteral("Acme"), QStringLiteral("major_outage"), {},
                                QList<ServiceComponent>{{"API", "operational"}, {"Dashboard", "major_outage"},
                                                        {"Edge", "degraded"}, {"Jobs", "partial_outage"},
                                                        {"Mail", "sideways"}}));
    const QVariantList components = row.components();
    ASSERT_EQ(components.size(), 5);
    const char *expected[][3] = {{"API", "Resolved", "green"},        {"Dashboard", "Major Outage", "red"},
                                 {"Edge", "Degraded", "orange"},      {"Jobs", "Partial Outage", "orange"},
                                 {"Mail", "Unknown", "gray"}};
    for (int i = 0; i < 5; ++i) {
        const QVariantMap c = components.at(i).toMap();
        EXPECT_EQ(c.value("name").toString().toStdString(), expected[i][0]);
        EXPECT_EQ(c.value("label").toString().toStdString(), expected[i][1]);
        EXPECT_EQ(c.value("tone").toString().toStdString(), expected[i][2]);
    }
}

TEST_F(ServiceRowStateTest, ExpandingCountsEachOpeningAndAStatusChangeMayCloseIt)
{
    ServiceRowState row(service(QStringLiteral("Acme"), QStringLiteral("major_outage"), {}, apiAndDashboard()));
    row.toggleExpanded();
    EXPECT_TRUE(row.isExpanded());
    EXPECT_TRUE(row.animatesExpansion());
    row.toggleExpanded();
    EXPECT_FALSE(row.isExpanded());
    row.toggleExpanded();
    ASSERT_TRUE(waitForTaps(AnalyticsEvent::componentDrilldown, 2));
    // The extra spin gives a late third tap time to land, so the exact count below proves the
    // closing toggle sent none.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_EQ(taps(AnalyticsEvent::componentDrilldown), 2); // closing is not counted

    // Partial outage keeps it open; degraded closes it at once although the chevron stays.
    row.setService(service(QStringLiteral("Acme"), QStringLiteral("partial_outage"), {}, apiAndDashboard()));
    EXPECT_TRUE(row.isExpanded());
    row.setService(service(QStringLiteral("Acme"), QStringLiteral("degraded"), {}, apiAndDashboard()));
    EXPECT_FALSE(row.isExpanded());
    // A close caused by a status change is not animated.
    EXPECT_FALSE(row.animatesExpansion());
    EXPECT_TRUE(row.hasAffectedComponents());

    // Leaving a problem status for operational, unknown or unrecognised closes an open row.
    for (const char *to : {"operational", "unknown", "weird"}) {
        ServiceRowState open(service(QStringLiteral("Acme"), QStringLiteral("major_outage"), {}, apiAndDashboard()));
        open.toggleExpanded();
        open.setService(service(QStringLiteral("Acme"), QString::fromLatin1(to), {}, apiAndDashboard()));
        EXPECT_FALSE(open.isExpanded()) << to;
    }

    // An operational service with components does nothing on a tap.
    ServiceRowState fine(service(QStringLiteral("Fine"), QStringLiteral("operational"), {}, apiAndDashboard()));
    fine.toggleExpanded();
    EXPECT_FALSE(fine.isExpanded());
}

TEST_F(ServiceRowStateTest, EachCopySchedulesItsOwnReset)
{
    ServiceRowState row(service(QStringLiteral("Acme Relay"), QStringLiteral("major_outage")));
    row.setCopyAction(&MonitorController::copyIncidentURL);
    // Filling the clipboard first proves the copy wrote the link.
    QGuiApplication::clipboard()->setText(QStringLiteral("something else"));

    row.copyLink();
    EXPECT_TRUE(row.copied());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("https://status.example.com/incidents/Acme-Relay"));
    clock->advance(std::chrono::milliseconds(1000));
    row.copyLink();
    EXPECT_TRUE(row.copied());
    // Copies happened at 0 and 1000 ms; the flag holds at 1499 ms, and at 1500 ms the first copy's
    // own reset clears it although the second copy was only 500 ms ago. The second copy's reset at
    // 2500 ms finds it already false.
    clock->advance(std::chrono::milliseconds(499));
    EXPECT_TRUE(row.copied());
    clock->advance(std::chrono::milliseconds(1)); // 1.5 s after the first copy
    EXPECT_FALSE(row.copied());
    clock->advance(std::chrono::milliseconds(1000));
    EXPECT_FALSE(row.copied());
    // Both copies are counted.
    ASSERT_TRUE(waitForTaps(AnalyticsEvent::copyLink, 2));

    // An empty link is copied as it is.
    ServiceRowState empty(makeService(QStringLiteral("Blank")));
    ProxyService blank = makeService(QStringLiteral("Blank"));
    blank.incidentURL.clear();
    empty.setService(blank);
    empty.setCopyAction(&MonitorController::copyIncidentURL);
    empty.copyLink();
    // The empty link replaces the previous clipboard text with nothing.
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString());
}

TEST_F(ServiceRowStateTest, OpensOnlyWebLinks)
{
    struct Case { const char *url; bool opens; };
    // Only http and https links open; other schemes and text that is not a URL open nothing.
    const Case cases[] = {
        {"https://status.example.com/incidents/1", true},
        {"http://status.example.com/", true},
        {"", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"mailto:ops@example.com", false},
        {"not a url at all", false},
    };
    for (const Case &c : cases) {
        // The fixture's opener records each URL handed to it, so it is cleared before each case.
        opener.opened.clear();
        ProxyService s = makeService(QStringLiteral("Acme"), QStringLiteral("major_outage"));
        s.incidentURL = QString::fromLatin1(c.url);
        ServiceRowState row(s);
        row.openStatusPage();
        EXPECT_EQ(opener.opened.size(), c.opens ? 1 : 0) << c.url;
        if (c.opens && !opener.opened.isEmpty()) {
            EXPECT_EQ(opener.opened.first(), QUrl(QString::fromLatin1(c.url)));
        }
    }
    // Counted whether or not anything opened.
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::openStatusPage, 7));
}

TEST_F(ServiceRowStateTest, ReportGoesThroughConfirmationAndIsRememberedAcrossRestarts)
{
    ServiceRowState row(service(QStringLiteral("Weird Cloud"), QStringLiteral("weird"), QStringLiteral("??")));
    // Nothing has been reported yet, so the checkmark starts off.
    row.refreshReported();
    EXPECT_FALSE(row.reported());

    // Flag, then Cancel: the press is counted, nothing is sent.
    row.requestReport();
    EXPECT_TRUE(row.showConfirm());
    row.cancelReport();
    EXPECT_FALSE(row.showConfirm());
    ASSERT_TRUE(waitForTaps(AnalyticsEvent::reportService, 1));
    EXPECT_TRUE(storedCollection(QStringLiteral("reports")).isEmpty());

    // Flag, then Report, with the store failing: the flag comes back, nothing is remembered.
    bool sawSending = false;
    // Latches whether reporting was ever true on a state change, since it is false again once the
    // failing write settles.
    QObject::connect(&row, &ServiceRowState::stateChanged, [&] { sawSending = sawSending || row.reporting(); });
    // Store writes now fail, so the report cannot be saved.
    store->failWrites = true;
    row.requestReport();
    row.report();
    EXPECT_TRUE(sawSending); // the ellipsis, the flag disabled
    EXPECT_FALSE(row.showConfirm());
    ASSERT_TRUE(waitUntil([&] { return !row.reporting(); }));
    EXPECT_FALSE(row.reported());
    // The failed report leaves no entry at all under the key, not even an empty list.
    EXPECT_FALSE(defaults->stringListValue(QLatin1String(StatusReporter::reportedKey)).has_value());

    // And with the store working: the checkmark, the report and the remembered name.
    store->failWrites = false;
    row.requestReport();
    row.report();
    ASSERT_TRUE(waitUntil([&] { return !row.reporting(); }));
    EXPECT_TRUE(row.reported());
    const QList<DocumentSnapshot> reports = storedCollection(QStringLiteral("reports"));
    ASSERT_EQ(reports.size(), 1);
    EXPECT_EQ(reports.first().field(QStringLiteral("serviceName"))->textValue(), QStringLiteral("Weird Cloud"));
    // Reopened defaults read the name from storage, so the report was saved, not just held in
    // memory.
    EXPECT_EQ(reopenDefaults()->stringListValue(QLatin1String(StatusReporter::reportedKey)),
              QStringList{QStringLiteral("Weird Cloud")});

    // A row made later (as after a restart) shows the checkmark as soon as it comes on screen.
    ServiceRowState later(service(QStringLiteral("Weird Cloud"), QStringLiteral("weird")));
    // The checkmark comes from the stored list, not from the row that reported.
    later.refreshReported();
    EXPECT_TRUE(later.reported());
    ServiceRowState other(service(QStringLiteral("Other"), QStringLiteral("weird")));
    other.refreshReported();
    EXPECT_FALSE(other.reported());
}

TEST_F(ServiceRowStateTest, AnOpenConfirmationClosesWhenTheStatusIsKnownAgain)
{
    ServiceRowState row(service(QStringLiteral("Weird Cloud"), QStringLiteral("weird")));
    row.requestReport();
    ASSERT_TRUE(row.showConfirm());
    // Another status the row does not know: still a report control, still asking.
    row.setService(service(QStringLiteral("Weird Cloud"), QStringLiteral("stranger")));
    EXPECT_TRUE(row.showConfirm());
    // A refresh brings it back as operational: the control and its question are gone.
    row.setService(service(QStringLiteral("Weird Cloud"), QStringLiteral("operational")));
    EXPECT_FALSE(row.showsReportControl());
    EXPECT_FALSE(row.showConfirm());
}

TEST_F(ServiceRowStateTest, AReportThatEndsAfterTheRowIsGoneChangesNothing)
{
    auto row = std::make_unique<ServiceRowState>(service(QStringLiteral("Gone"), QStringLiteral("weird")));
    row->report();
    row.reset();
    // The write still reaches the store after the row is deleted, and the extra spin lets its
    // completion run with the row gone.
    ASSERT_TRUE(waitUntil([&] { return storedCollection(QStringLiteral("reports")).size() == 1; }));
    spinEventLoop(std::chrono::milliseconds(20));
}

TEST_F(ServiceRowStateTest, AMalformedReportedListCountsAsEmpty)
{
    // A plain string where a list of names belongs is read as no reports at all.
    defaults->setString(QLatin1String(StatusReporter::reportedKey), QStringLiteral("Weird Cloud"));
    ServiceRowState row(service(QStringLiteral("Weird Cloud"), QStringLiteral("weird")));
    row.refreshReported();
    EXPECT_FALSE(row.reported());
}
