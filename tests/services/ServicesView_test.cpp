/*
 * Drives the Services tab as a user would, on the ServicesTest fixture. Most tests load
 * ServicesView at 310 by 460 and serve status lists through show. They then type or paste into the
 * search field, tap section headers, switches and the All and None buttons. They check the
 * controller's catalogue and results models, the delegates' looks, the usage counts reaching the
 * store and, in the last test, the diagnostic log. A minimum of ten watched services shapes
 * several of the tests. Two tests load LightToggle and EqualWidthDigits on their own from inline
 * QML.
 */
#include "tests/services/ServicesTestSupport.h"
#include "WexloBar/engine/DiagnosticsLogger.h"
#include "WexloBar/services/ServiceCatalogueModel.h"
#include "WexloBar/services/ServiceResultsModel.h"
#include "WexloBar/services/ServicesController.h"

#include <QAbstractItemModelTester>
#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQuickItem>
#include <QSignalSpy>
#include <QTest>

namespace {

// Colours the view is expected to draw, compared with colorNear. The white ones differ only in
// alpha, from primary at 0.85 down to quaternary at 0.10.
const QColor orange("#ff9f0a");
const QColor blue("#0a84ff");
const QColor secondary = QColor::fromRgbF(1, 1, 1, 0.55);
const QColor tertiary = QColor::fromRgbF(1, 1, 1, 0.25);
const QColor quaternary = QColor::fromRgbF(1, 1, 1, 0.10);
const QColor primary = QColor::fromRgbF(1, 1, 1, 0.85);

// Operational Cloud & Hosting services in the given order. The catalogue keeps that list order,
// and so do equal-scoring results.
QList<ProxyService> cloud(const QStringList &names)
{
    QList<ProxyService> list;
    for (const QString &name : names)
        list.append(in(ServiceCategory::cloudHosting, name));
    return list;
}

} // namespace

class ServicesViewTest : public ServicesTest
{
protected:
    void TearDown() override
    {
        // Typed text goes with the view; the clipboard is the process's.
        QGuiApplication::clipboard()->clear();
        ServicesTest::TearDown();
    }

    // The tab's room in the popover: 380 wide less the 70 of the sidebar.
    QQuickItem *loadServices() { return loadTab(QStringLiteral("ServicesView"), QSize(310, 460)); }
    // Reads the root item's controller property, so it assumes a tab has already been loaded into
    // harness.
    ServicesController *controller() const { return tabController<ServicesController>(); }
    // The catalogue flattens to section titles, each followed by the names of its rows only while
    // that section is open.
    QStringList catalogue() const { return controller()->catalogue()->names(); }
    QStringList results() const { return controller()->results()->names(); }

    // Real keys into the search field.
    void type(const QString &text)
    {
        // Clicking the field first gives it focus and checks that it can take focus. The keys are
        // then sent to the window, which passes them to the focused field.
        QQuickItem *field = views().item(QStringLiteral("searchField"));
        views().click(field);
        EXPECT_TRUE(field->hasActiveFocus());
        // Each character is sent as its Latin-1 key, so only Latin-1 text can be typed this way.
        // Each key is a separate edit of the field, unlike paste.
        for (QChar c : text)
            QTest::keyClick(views().window(), c.toLatin1());
        // The short settle lets the controller take the new text and update its models before the
        // test reads them.
        views().settle(std::chrono::milliseconds(20));
    }
    void paste(const QString &text)
    {
        // The whole text reaches the field in one edit, which the first-character rule then counts
        // as a single search.
        QGuiApplication::clipboard()->setText(text);
        views().item(QStringLiteral("searchField"))->forceActiveFocus();
        QTest::keySequence(views().window(), QKeySequence::Paste);
        views().settle(std::chrono::milliseconds(20));
    }
    void clearSearch()
    {
        views().click(QStringLiteral("clearButton"));
        views().settle(std::chrono::milliseconds(20));
    }

    // Delegates carry an object name made of a prefix and the category or service name. findItem
    // gives null when there is none, which the swap test relies on.
    QQuickItem *section(const QString &category) const { return harness->findItem(QStringLiteral("section:") + category); }
    QQuickItem *row(const QString &name) const { return harness->findItem(QStringLiteral("row:") + name); }
    QQuickItem *result(const QString &name) const { return harness->findItem(QStringLiteral("result:") + name); }
    static QQuickItem *part(QQuickItem *entry, const char *objectName)
    {
        // Uses EXPECT rather than ASSERT because gtest's fatal assertions only compile in
        // functions returning void. A missing entry or part is reported by its name, and null is
        // returned.
        QQuickItem *found = entry ? entry->findChild<QQuickItem *>(QString::fromLatin1(objectName)) : nullptr;
        EXPECT_NE(found, nullptr) << objectName;
        return found;
    }
    void tapHeader(const QString &category)
    {
        QQuickItem *header = section(category);
        // A fatal assertion here returns only from this helper, not from the calling test.
        ASSERT_NE(header, nullptr) << category.toStdString();
        // Away from the name and the count: the whole header takes the click.
        views().click(header, Qt::LeftButton, QPointF(header->width() * 0.6, header->height() / 2));
        views().settle(std::chrono::milliseconds(20));
    }
    void flip(QQuickItem *entry)
    {
        views().click(part(entry, "switch"));
        views().settle(std::chrono::milliseconds(20));
    }
    QString watching() const { return harness->text(QStringLiteral("watching")); }
    bool noteShown() const { return harness->item(QStringLiteral("minimumNote"))->isVisible(); }
    // The None button's colour tells whether it can act: secondary while services above the
    // minimum could be switched off, quaternary when none can.
    QColor noneColor() const { return harness->property(QStringLiteral("disableAll"), "color").value<QColor>(); }
    // Lets any usage writes that were started land, then reads the count.
    qint64 settledTaps(AnalyticsEvent event)
    {
        // A count that must stay unchanged cannot be waited for, so this waits a fixed 300 ms for
        // pending writes and then reads once.
        views().settle(std::chrono::milliseconds(300));
        return taps(event);
    }
};

TEST_F(ServicesViewTest, WithoutServicesItCountsNoneShowsTheMinimumAndFindsNothing)
{
    ASSERT_NE(loadServices(), nullptr);
    // With no services the count is zero and the minimum note shows, its text in orange.
    EXPECT_EQ(watching(), QStringLiteral("Watching 0 services"));
    EXPECT_TRUE(noteShown());
    EXPECT_EQ(views().text(QStringLiteral("minimumText")), QStringLiteral("Min 10"));
    EXPECT_TRUE(colorNear(views().property(QStringLiteral("minimumText"), "color").value<QColor>(), orange));
    // None is drawn in quaternary, the look of a control that cannot act.
    EXPECT_TRUE(colorNear(noneColor(), quaternary));
    EXPECT_EQ(controller()->catalogue()->count(), 0);
    // The empty catalogue stays visible, and the clear button shows only once there is text.
    EXPECT_TRUE(views().item(QStringLiteral("catalogue"))->isVisible());
    EXPECT_EQ(views().text(QStringLiteral("placeholder")), QStringLiteral("Search services…"));
    EXPECT_FALSE(views().item(QStringLiteral("clearButton"))->isVisible());
    views().saveSnapshot(QStringLiteral("ServicesView-empty"));

    // "None" is inert: nothing happens and nothing is counted.
    views().click(QStringLiteral("disableAll"));
    // Zero taps shows that the click on the inert None recorded no usage.
    EXPECT_EQ(settledTaps(AnalyticsEvent::servicesDisableAll), 0);
    EXPECT_EQ(watching(), QStringLiteral("Watching 0 services"));

    // One space already searches.
    type(QStringLiteral(" "));
    // The space is kept as typed, not trimmed, so a search starts. With nothing to find, the
    // no-results text replaces the catalogue.
    EXPECT_EQ(controller()->searchText(), QStringLiteral(" "));
    EXPECT_TRUE(views().item(QStringLiteral("searchResults"))->isVisible());
    EXPECT_FALSE(views().item(QStringLiteral("catalogue"))->isVisible());
    EXPECT_TRUE(views().item(QStringLiteral("noResults"))->isVisible());
    EXPECT_EQ(views().text(QStringLiteral("noResults")), QStringLiteral("No services found"));
    EXPECT_TRUE(views().item(QStringLiteral("clearButton"))->isVisible());
    views().saveSnapshot(QStringLiteral("ServicesView-no-results"));
}

TEST_F(ServicesViewTest, AtTheMinimumNoneAndTheSwitchesOfEnabledServicesRest)
{
    QStringList names;
    // Two-digit names, Svc 01 to Svc 12, so that "svc 1" later is a prefix of only Svc 10, Svc 11
    // and Svc 12.
    for (int i = 1; i <= 12; ++i)
        names.append(QStringLiteral("Svc %1").arg(i, 2, 10, QLatin1Char('0')));
    QList<ProxyService> services = cloud(names);
    services.append(in(ServiceCategory::payments, QStringLiteral("Coins")));
    ASSERT_NE(loadServices(), nullptr);
    show(services);
    StatusManager &monitor = views().monitor();
    // Coins is switched off directly on the StatusManager, leaving 12 of 13 watched. That is above
    // the minimum, so the note hides and both None and All are active.
    StatusManagerTestAccess::setDisabledNames(monitor, {QStringLiteral("Coins")});
    views().settle();

    EXPECT_EQ(watching(), QStringLiteral("Watching 12 services"));
    EXPECT_FALSE(noteShown());
    EXPECT_TRUE(colorNear(noneColor(), secondary));
    EXPECT_TRUE(colorNear(views().property(QStringLiteral("enableAll"), "color").value<QColor>(), secondary));
    // A section's count reads the enabled services over the total for that category.
    EXPECT_EQ(part(section(QStringLiteral("Cloud & Hosting")), "count")->property("text").toString(), QStringLiteral("12 / 12"));

    // "None" keeps the first ten of the list.
    views().click(QStringLiteral("disableAll"));
    views().settle(std::chrono::milliseconds(20));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::servicesDisableAll, 1));
    // With 12 enabled, None switches off everything past the first ten of the list, here Svc 11
    // and Svc 12, while Coins stays off.
    EXPECT_EQ(monitor.disabledNames(), QSet<QString>({"Svc 11", "Svc 12", "Coins"}));
    EXPECT_EQ(watching(), QStringLiteral("Watching 10 services"));
    // The note shows at exactly ten as well as at zero, and None turns inert again.
    EXPECT_TRUE(noteShown());
    EXPECT_TRUE(colorNear(noneColor(), quaternary));
    EXPECT_EQ(part(section(QStringLiteral("Cloud & Hosting")), "count")->property("text").toString(), QStringLiteral("10 / 12"));
    views().settle(std::chrono::milliseconds(300));
    views().saveSnapshot(QStringLiteral("ServicesView-minimum"));

    // An enabled service's switch is half transparent, its track the accent at 0.4, and a click
    // changes and counts nothing.
    QQuickItem *first = row(QStringLiteral("Svc 01"));
    ASSERT_NE(first, nullptr);
    EXPECT_DOUBLE_EQ(part(first, "switch")->opacity(), 0.5);
    EXPECT_DOUBLE_EQ(part(first, "track")->opacity(), 0.4);
    EXPECT_TRUE(colorNear(part(first, "track")->property("color").value<QColor>(), blue));
    EXPECT_DOUBLE_EQ(part(first, "icon")->opacity(), 1.0);
    EXPECT_TRUE(colorNear(part(first, "name")->property("color").value<QColor>(), primary));
    // At the minimum an enabled switch ignores clicks: no tap is counted and the watched count
    // stays 10.
    flip(first);
    EXPECT_EQ(settledTaps(AnalyticsEvent::servicesToggle), 0);
    EXPECT_EQ(watching(), QStringLiteral("Watching 10 services"));

    // A switched-off service looks off and still switches on.
    QQuickItem *eleventh = row(QStringLiteral("Svc 11"));
    ASSERT_NE(eleventh, nullptr);
    // A switched-off switch stays fully opaque and clickable at the minimum, since switching on
    // cannot go below it. Its knob sits at x 2.
    EXPECT_DOUBLE_EQ(part(eleventh, "switch")->opacity(), 1.0);
    EXPECT_TRUE(colorNear(part(eleventh, "track")->property("color").value<QColor>(), tertiary));
    EXPECT_DOUBLE_EQ(part(eleventh, "icon")->opacity(), 0.4);
    EXPECT_TRUE(colorNear(part(eleventh, "name")->property("color").value<QColor>(), secondary));
    EXPECT_DOUBLE_EQ(part(eleventh, "knob")->x(), 2);
    flip(eleventh);
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::servicesToggle, 1));
    EXPECT_EQ(watching(), QStringLiteral("Watching 11 services"));
    EXPECT_FALSE(noteShown());
    // With 11 watched the minimum is no longer reached, so the first row's switch regains full
    // opacity. After the 300 ms slide, the eleventh row's knob sits at x 13.
    EXPECT_DOUBLE_EQ(part(first, "switch")->opacity(), 1.0);
    views().settle(std::chrono::milliseconds(300));
    EXPECT_DOUBLE_EQ(part(eleventh, "knob")->x(), 13);

    // A category with every service off counts 0.
    EXPECT_EQ(part(section(QStringLiteral("Payments")), "count")->property("text").toString(), QStringLiteral("0 / 1"));

    // The search results follow the same rule.
    views().click(QStringLiteral("disableAll"));
    views().settle(std::chrono::milliseconds(20));
    EXPECT_EQ(watching(), QStringLiteral("Watching 10 services"));
    type(QStringLiteral("svc 1"));
    // Svc 10 to Svc 12 start with "svc 1" and score 80, in list order. Svc 01 only has s, v, c,
    // space and 1 in order, so it scores 40 and comes last. Svc 02 to Svc 09 have no 1 and are
    // dropped.
    EXPECT_EQ(results(), QStringList({"Svc 10", "Svc 11", "Svc 12", "Svc 01"}));
    EXPECT_DOUBLE_EQ(part(result(QStringLiteral("Svc 10")), "switch")->opacity(), 0.5);
    // Among the results, only the last row hides its divider.
    EXPECT_TRUE(part(result(QStringLiteral("Svc 12")), "rowDivider")->isVisible());
    EXPECT_FALSE(part(result(QStringLiteral("Svc 01")), "rowDivider")->isVisible());
    flip(result(QStringLiteral("Svc 10")));
    // Svc 10 is enabled and at the minimum, so its flip counts nothing and the total stays at the
    // 1 from before. Svc 12 is off, so its flip switches it on and counts.
    EXPECT_EQ(settledTaps(AnalyticsEvent::servicesToggle), 1);
    flip(result(QStringLiteral("Svc 12")));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::servicesToggle, 2));
    EXPECT_EQ(watching(), QStringLiteral("Watching 11 services"));
    clearSearch();

    // "All" acts every time, also with everything on, and refreshes.
    const std::size_t fetches = server.requestCount("/v1/status");
    views().click(QStringLiteral("enableAll"));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::servicesEnableAll, 1));
    EXPECT_TRUE(monitor.disabledNames().isEmpty());
    EXPECT_EQ(watching(), QStringLiteral("Watching 13 services"));
    // The first refresh must finish before the second click, so the request that click starts
    // counts as one more fetch, even with nothing left to switch on.
    ASSERT_TRUE(waitUntil([&] { return server.requestCount("/v1/status") == fetches + 1 && !monitor.isRefreshing(); }));
    views().click(QStringLiteral("enableAll"));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::servicesEnableAll, 2));
    EXPECT_TRUE(waitUntil([&] { return server.requestCount("/v1/status") == fetches + 2; }));
}

TEST_F(ServicesViewTest, OneSectionIsOpenAtATimeAndANewTabOpensCloudAndHosting)
{
    // Payments is listed first, yet the sections follow category order.
    const QList<ProxyService> services{
        in(ServiceCategory::payments, QStringLiteral("Stripe")),     in(ServiceCategory::cloudHosting, QStringLiteral("AWS")),
        in(ServiceCategory::cicd, QStringLiteral("GitHub")),         in(ServiceCategory::cloudHosting, QStringLiteral("Vercel")),
        in(ServiceCategory::payments, QStringLiteral("Paddle")),
    };
    ASSERT_NE(loadServices(), nullptr);
    show(services);
    {
    ServiceCatalogueModel *model = controller()->catalogue();
    // Fatal mode stops the test at the first break of the item-model rules during any of the
    // changes in this block.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelSignals changes(model);

    // Sections in category order, each service in list order; only the open one has rows.
    EXPECT_EQ(catalogue(), QStringList({"Cloud & Hosting", "AWS", "Vercel", "CI/CD & Version Control", "Payments"}));
    EXPECT_EQ(controller()->expandedCategory(), QStringLiteral("Cloud & Hosting"));
    // Waiting 400 ms lets the chevron rotations finish.
    views().settle(std::chrono::milliseconds(400));
    EXPECT_DOUBLE_EQ(part(section(QStringLiteral("Cloud & Hosting")), "chevron")->rotation(), 90);
    EXPECT_DOUBLE_EQ(part(section(QStringLiteral("Payments")), "chevron")->rotation(), 0);
    EXPECT_EQ(part(section(QStringLiteral("Cloud & Hosting")), "count")->property("text").toString(), QStringLiteral("2 / 2"));
    // Dividers: indented under every open row but the last, full width after each section.
    EXPECT_TRUE(part(row(QStringLiteral("AWS")), "rowDivider")->isVisible());
    EXPECT_FALSE(part(row(QStringLiteral("AWS")), "sectionDivider")->isVisible());
    EXPECT_FALSE(part(row(QStringLiteral("Vercel")), "rowDivider")->isVisible());
    EXPECT_TRUE(part(row(QStringLiteral("Vercel")), "sectionDivider")->isVisible());
    // The open section's header shows no divider of its own, because its last row draws one. The
    // closed Payments header shows its own.
    EXPECT_FALSE(part(section(QStringLiteral("Cloud & Hosting")), "sectionDivider")->isVisible());
    EXPECT_TRUE(part(section(QStringLiteral("Payments")), "sectionDivider")->isVisible());
    EXPECT_DOUBLE_EQ(part(row(QStringLiteral("AWS")), "rowDivider")->x(), 0);
    views().saveSnapshot(QStringLiteral("ServicesView-catalogue"));

    // Opening another section closes the open one: rows go and come, counted once.
    tapHeader(QStringLiteral("Payments"));
    // Stripe comes before Paddle, their list order. Closing Cloud & Hosting and opening Payments
    // reach the model as exactly one row removal and one insertion, with no reset or layout
    // change.
    EXPECT_EQ(catalogue(), QStringList({"Cloud & Hosting", "CI/CD & Version Control", "Payments", "Stripe", "Paddle"}));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::servicesCategoryExpand, 1));
    EXPECT_EQ(changes.removed.size(), 1);
    EXPECT_EQ(changes.inserted.size(), 1);
    EXPECT_EQ(changes.resets.size(), 0);
    EXPECT_EQ(changes.layouts.size(), 0);
    views().settle(std::chrono::milliseconds(400));
    EXPECT_DOUBLE_EQ(part(section(QStringLiteral("Payments")), "chevron")->rotation(), 90);
    EXPECT_DOUBLE_EQ(part(section(QStringLiteral("Cloud & Hosting")), "chevron")->rotation(), 0);
    views().saveSnapshot(QStringLiteral("ServicesView-payments-open"));

    // A click on the open header closes it and counts nothing.
    tapHeader(QStringLiteral("Payments"));
    EXPECT_EQ(catalogue(), QStringList({"Cloud & Hosting", "CI/CD & Version Control", "Payments"}));
    EXPECT_EQ(controller()->expandedCategory(), QString());
    EXPECT_EQ(settledTaps(AnalyticsEvent::servicesCategoryExpand), 1);

    // Searching and clearing keep the open section.
    tapHeader(QStringLiteral("Payments"));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::servicesCategoryExpand, 2));
    // A search hides the catalogue, but the controller keeps the open section. Clearing brings
    // Payments back with its rows, still with no reset.
    type(QStringLiteral("a"));
    EXPECT_FALSE(views().item(QStringLiteral("catalogue"))->isVisible());
    clearSearch();
    EXPECT_TRUE(views().item(QStringLiteral("catalogue"))->isVisible());
    EXPECT_EQ(controller()->expandedCategory(), QStringLiteral("Payments"));
    EXPECT_EQ(catalogue(), QStringList({"Cloud & Hosting", "CI/CD & Version Control", "Payments", "Stripe", "Paddle"}));
    EXPECT_EQ(changes.resets.size(), 0);
    }

    // The tab made anew opens "Cloud & Hosting", whatever was open before.
    ASSERT_NE(loadServices(), nullptr);
    EXPECT_EQ(controller()->expandedCategory(), QStringLiteral("Cloud & Hosting"));
    EXPECT_EQ(catalogue(), QStringList({"Cloud & Hosting", "AWS", "Vercel", "CI/CD & Version Control", "Payments"}));

    // Without "Cloud & Hosting" services no section shows open; the first click opens and counts.
    show({services[0], services[2], services[4]});
    EXPECT_EQ(catalogue(), QStringList({"CI/CD & Version Control", "Payments"}));
    // A tab made now starts with Cloud & Hosting, which has no section here, so nothing is open.
    // The header tap then opens CI/CD as the third counted expansion.
    ASSERT_NE(loadServices(), nullptr);
    EXPECT_EQ(catalogue(), QStringList({"CI/CD & Version Control", "Payments"}));
    tapHeader(QStringLiteral("CI/CD & Version Control"));
    EXPECT_EQ(catalogue(), QStringList({"CI/CD & Version Control", "GitHub", "Payments"}));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::servicesCategoryExpand, 3));
    // A section of one service has no divider below its only row.
    EXPECT_FALSE(part(row(QStringLiteral("GitHub")), "rowDivider")->isVisible());
}

TEST_F(ServicesViewTest, OnlyTheFirstCharacterInAnEmptyFieldCountsAsASearch)
{
    ASSERT_NE(loadServices(), nullptr);
    show(cloud({"GitHub", "GitLab", "Slack"}));
    // Pasting three letters into the empty field is one edit and counts as one search. GitHub and
    // GitLab both start with "git" and keep their list order.
    paste(QStringLiteral("git"));
    EXPECT_EQ(controller()->searchText(), QStringLiteral("git"));
    EXPECT_EQ(results(), QStringList({"GitHub", "GitLab"}));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::servicesSearch, 1));
    // Typing into a field that already holds text adds no search count.
    type(QStringLiteral("h"));
    EXPECT_EQ(results(), QStringList({"GitHub"}));
    EXPECT_EQ(settledTaps(AnalyticsEvent::servicesSearch), 1);

    // Return has no action of its own.
    QTest::keyClick(views().window(), Qt::Key_Return);
    views().settle();
    EXPECT_EQ(controller()->searchText(), QStringLiteral("gith"));
    EXPECT_TRUE(views().item(QStringLiteral("searchResults"))->isVisible());

    clearSearch();
    EXPECT_EQ(controller()->searchText(), QString());
    EXPECT_EQ(views().text(QStringLiteral("searchField")), QString());
    EXPECT_TRUE(views().item(QStringLiteral("catalogue"))->isVisible());
    // Clearing empties the text and the results model, so the next letter into the empty field
    // counts as a new search, the second.
    EXPECT_EQ(controller()->results()->count(), 0);
    type(QStringLiteral("s"));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::servicesSearch, 2));

    // Deleting the text by hand also leaves the search.
    QTest::keyClick(views().window(), Qt::Key_Backspace);
    views().settle();
    EXPECT_FALSE(controller()->isSearching());
    EXPECT_TRUE(views().item(QStringLiteral("catalogue"))->isVisible());
}

TEST_F(ServicesViewTest, KeystrokesRefreshesAndSwitchesChangeResultRowsInPlace)
{
    // Twelve, so that no change here crosses the minimum of ten (which would change every row).
    const QStringList names{"Digital", "Gitea", "Bigtable", "Logic", "Gi", "GitHub", "Ghost Init", "Agile", "Get It", "Zoom",
                            "Slack", "Notion"};
    ASSERT_NE(loadServices(), nullptr);
    show(cloud(names));
    ServiceResultsModel *model = controller()->results();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelSignals changes(model);

    // For "g", Gitea, Gi, GitHub, Ghost Init and Get It start with it and score 80. Digital,
    // Bigtable, Logic and Agile contain it and score 60. Zoom, Slack and Notion drop out. The
    // first results arrive as one insertion.
    type(QStringLiteral("g"));
    EXPECT_EQ(results(), QStringList({"Gitea", "Gi", "GitHub", "Ghost Init", "Get It", "Digital", "Bigtable", "Logic", "Agile"}));
    EXPECT_EQ(changes.inserted.size(), 1);
    // A QPointer turns null when its delegate is destroyed, so the comparisons below can tell a
    // kept row from a rebuilt one.
    QHash<QString, QPointer<QQuickItem>> delegates;
    for (const QString &name : results()) {
        delegates.insert(name, result(name));
        ASSERT_NE(delegates.value(name), nullptr) << name.toStdString();
    }
    EXPECT_FALSE(part(result(QStringLiteral("Agile")), "rowDivider")->isVisible());
    changes.clear();

    // "gi": Bigtable goes, Gi rises to the top, the in-order matches sink.
    type(QStringLiteral("i"));
    // Gi equals "gi" and scores 100. Digital, Logic and Agile contain "gi" for 60. Ghost Init and
    // Get It only have a later i after the g, for 40. Bigtable has no i after its g. The
    // reordering arrives as moves, not as removal and reinsertion.
    EXPECT_EQ(results(), QStringList({"Gi", "Gitea", "GitHub", "Digital", "Logic", "Agile", "Ghost Init", "Get It"}));
    EXPECT_EQ(changes.removed.size(), 1);
    EXPECT_GE(changes.moved.size(), 1);
    EXPECT_EQ(changes.inserted.size(), 0);
    // The last row changed: the one that was last and the one that now is.
    EXPECT_GE(changes.changed.size(), 1);
    changes.clear();

    type(QStringLiteral("t"));
    // Gi is now shorter than the query, and Logic and Agile lack a t, so rows are removed and none
    // inserted. The rows that remain keep the delegates made for "g".
    EXPECT_EQ(results(), QStringList({"Gitea", "GitHub", "Digital", "Ghost Init", "Get It"}));
    EXPECT_GE(changes.removed.size(), 1);
    EXPECT_EQ(changes.inserted.size(), 0);
    for (const QString &name : results())
        EXPECT_EQ(result(name), delegates.value(name).data()) << "the row of " << name.toStdString() << " was rebuilt";
    changes.clear();

    // A refresh that adds a match and changes statuses: one insertion and nothing else.
    QList<ProxyService> refreshed = cloud(names);
    // Gitter is placed after GitHub in the list, so as another 80 it ranks third. Gitea turns
    // degraded, and the test expects that status change to send no dataChanged.
    refreshed.insert(6, in(ServiceCategory::cloudHosting, QStringLiteral("Gitter")));
    refreshed[1].status = QStringLiteral("degraded");
    show(refreshed);
    EXPECT_EQ(results(), QStringList({"Gitea", "GitHub", "Gitter", "Digital", "Ghost Init", "Get It"}));
    EXPECT_EQ(changes.inserted.size(), 1);
    EXPECT_EQ(changes.removed.size(), 0);
    EXPECT_EQ(changes.moved.size(), 0);
    EXPECT_EQ(changes.changed.size(), 0);
    changes.clear();

    // A switch: only flags change, in place.
    flip(result(QStringLiteral("Digital")));
    EXPECT_TRUE(views().monitor().disabledNames().contains(QStringLiteral("Digital")));
    EXPECT_FALSE(model->row(3).isEnabled);
    ASSERT_EQ(changes.changed.size(), 1);
    EXPECT_EQ(changes.changed.first().at(0).value<QModelIndex>().row(), 3);
    EXPECT_EQ(changes.changed.first().at(1).value<QModelIndex>().row(), 3);
    EXPECT_EQ(changes.inserted.size() + changes.removed.size() + changes.moved.size(), 0);
    EXPECT_EQ(results(), QStringList({"Gitea", "GitHub", "Gitter", "Digital", "Ghost Init", "Get It"}));
    for (const QString &name : results()) {
        if (delegates.contains(name)) {
            EXPECT_EQ(result(name), delegates.value(name).data()) << name.toStdString();
        }
    }
    EXPECT_DOUBLE_EQ(part(result(QStringLiteral("Digital")), "icon")->opacity(), 0.4);
    changes.clear();
    views().settle(std::chrono::milliseconds(300)); // the knob slides
    views().saveSnapshot(QStringLiteral("ServicesView-results"));
}

TEST_F(ServicesViewTest, ARefreshThatSwapsOneServiceForAnotherShowsTheNewOneAndNamesArePlainText)
{
    ASSERT_NE(loadServices(), nullptr);
    // The third name is markup, which must be kept as literal text.
    show(cloud({"Alpha", "Foo", "<b>Acme</b>"}));
    EXPECT_EQ(catalogue(), QStringList({"Cloud & Hosting", "Alpha", "Foo", "<b>Acme</b>"}));

    // Same number of services, same number enabled: the catalogue still follows.
    show(cloud({"Alpha", "Bar", "<b>Acme</b>"}));
    EXPECT_EQ(catalogue(), QStringList({"Cloud & Hosting", "Alpha", "Bar", "<b>Acme</b>"}));
    views().settle(std::chrono::milliseconds(400)); // the row that went fades out
    EXPECT_NE(row(QStringLiteral("Bar")), nullptr);
    EXPECT_EQ(row(QStringLiteral("Foo")), nullptr);

    // A name is shown as written, markup and all.
    QQuickItem *name = part(row(QStringLiteral("<b>Acme</b>")), "name");
    EXPECT_EQ(name->property("text").toString(), QStringLiteral("<b>Acme</b>"));
    EXPECT_EQ(name->property("textFormat").toInt(), int(Qt::PlainText));
    // The row's letter is the name's first character, here "<".
    EXPECT_EQ(part(row(QStringLiteral("<b>Acme</b>")), "letter")->property("text").toString(), QStringLiteral("<"));
    // "acme" is found inside the name because matching ignores case.
    type(QStringLiteral("acme"));
    QQuickItem *found = part(result(QStringLiteral("<b>Acme</b>")), "name");
    EXPECT_EQ(found->property("text").toString(), QStringLiteral("<b>Acme</b>"));
    EXPECT_EQ(found->property("textFormat").toInt(), int(Qt::PlainText));
    views().saveSnapshot(QStringLiteral("ServicesView-markup-name"));
    clearSearch();

    // A repeated name keeps its first place, in the catalogue and in the results.
    show({in(ServiceCategory::payments, QStringLiteral("Twice")), in(ServiceCategory::cloudHosting, QStringLiteral("Twice")),
          in(ServiceCategory::cloudHosting, QStringLiteral("Once"))});
    EXPECT_EQ(catalogue(), QStringList({"Cloud & Hosting", "Once", "Payments"}));
    // "t" finds a single Twice, since Once has no t.
    type(QStringLiteral("t"));
    EXPECT_EQ(results(), QStringList({"Twice"}));
}

TEST_F(ServicesViewTest, AllAndNoneExplainThemselves)
{
    ASSERT_NE(loadServices(), nullptr);
    struct Case { const char *action; const char *help; };
    // Each button's tooltip is an object named after the button plus "Help".
    for (const Case c : {Case{"enableAll", "Enable all services"}, Case{"disableAll", "Disable all except minimum 10"}}) {
        views().hover(views().item(QString::fromLatin1(c.action)));
        // Hovering for 800 ms lets the tooltip's delay pass.
        views().settle(std::chrono::milliseconds(800));
        QObject *tip = views().findObject(QString::fromLatin1(c.action) + QStringLiteral("Help"));
        ASSERT_NE(tip, nullptr) << c.action;
        EXPECT_TRUE(tip->property("shown").toBool()) << c.action;
        EXPECT_EQ(tip->property("text").toString(), QString::fromLatin1(c.help));
    }
    views().saveSnapshot(QStringLiteral("ServicesView-none-help"));
}

TEST_F(ServicesViewTest, TheSwitchDrawsWhatItIsGivenAndReportsClicksUnlessDisabled)
{
    struct Case { const char *what; bool isOn; bool disabled; QColor track; qreal knobX; qreal opacity; qreal fill; int clicks; };
    // Knob positions are x 2 when off and 13 when on, which is 26 wide less 11 of knob less 2 of
    // margin. The height of 15 is the 11 knob plus 2 on each side. Disabled dims the switch to 0.5
    // and its track to 0.4, and swallows the click.
    const Case cases[] = {
        {"on", true, false, blue, 13, 1.0, 1.0, 1},
        {"off", false, false, tertiary, 2, 1.0, 1.0, 1},
        {"on and inert", true, true, blue, 13, 0.5, 0.4, 0},
        {"off and inert", false, true, tertiary, 2, 0.5, 0.4, 0},
    };
    for (const Case &c : cases) {
        // The required properties on and inert are given from the case when the inline item loads.
        ASSERT_NE(views().loadInline(R"(
            import QtQuick
            import WexloBar.Services
            Item {
                id: probe
                required property bool on
                required property bool inert
                property int clicks: 0
                width: 40; height: 30
                LightToggle { objectName: "switch"; x: 7; y: 7; isOn: probe.on; disabled: probe.inert; onToggle: probe.clicks += 1 }
            })",
                                     {{QStringLiteral("on"), c.isOn}, {QStringLiteral("inert"), c.disabled}}),
                  nullptr);
        QQuickItem *toggle = views().item(QStringLiteral("switch"));
        EXPECT_EQ(toggle->size(), QSizeF(26, 15)) << c.what;
        EXPECT_TRUE(colorNear(part(toggle, "track")->property("color").value<QColor>(), c.track)) << c.what;
        EXPECT_DOUBLE_EQ(part(toggle, "track")->opacity(), c.fill) << c.what;
        EXPECT_DOUBLE_EQ(toggle->opacity(), c.opacity) << c.what;
        QQuickItem *knob = part(toggle, "knob");
        EXPECT_DOUBLE_EQ(knob->x(), c.knobX) << c.what;
        EXPECT_EQ(knob->size(), QSizeF(11, 11)) << c.what;
        // The knob and its shadow stay inside the switch.
        EXPECT_TRUE(QRectF(0, 0, 26, 15).contains(toggle->childrenRect())) << c.what;
        views().click(toggle);
        EXPECT_EQ(views().rootObject()->property("clicks").toInt(), c.clicks) << c.what;
        // No state of its own: the click changes nothing it draws.
        views().settle(std::chrono::milliseconds(250));
        EXPECT_DOUBLE_EQ(knob->x(), c.knobX) << c.what;
    }
}

TEST_F(ServicesViewTest, CountsSetTheirDigitsInEqualWidths)
{
    ASSERT_NE(views().loadInline(R"(
        import QtQuick
        import WexloBar.Services
        Column {
            EqualWidthDigits { objectName: "fromFont"; text: "11 / 18" }
            EqualWidthDigits { objectName: "inCells"; text: "11 / 18"; usesCells: true }
        })"),
              nullptr);
    QQuickItem *fromFont = views().item(QStringLiteral("fromFont"));
    // The application's font has equal digits of its own, so no cells are needed.
    EXPECT_TRUE(fromFont->property("digitsAreEqual").toBool());
    EXPECT_TRUE(part(fromFont, "plainFigures")->isVisible());
    // Set in cells, every digit takes the widest digit's width.
    QQuickItem *cells = part(views().item(QStringLiteral("inCells")), "figureCells");
    // digitWidth is the widest digit's width, and it must be positive for the comparison below to
    // mean anything.
    const qreal digit = views().item(QStringLiteral("inCells"))->property("digitWidth").toReal();
    ASSERT_GT(digit, 0);
    QList<qreal> widths;
    for (QQuickItem *cell : cells->childItems()) {
        const QString text = cell->property("text").toString();
        // Only cells that start with a digit are measured, which skips the space and the slash.
        // "11 / 18" has four digits.
        if (!text.isEmpty() && text.front().isDigit())
            widths.append(cell->width());
    }
    EXPECT_EQ(widths, QList<qreal>(4, digit));
}

// Last in the file: diagnostics stay on for the rest of the process once switched on.
TEST_F(ServicesViewTest, DiagnosticsTellEachDerivationRebuildSectionRowAndScroll)
{
    // Twenty Cloud & Hosting services plus Stripe make 21 in all, and Cloud & Hosting opens by
    // default.
    QList<ProxyService> services;
    for (int i = 0; i < 20; ++i)
        services.append(in(ServiceCategory::cloudHosting, QStringLiteral("Cloud %1").arg(i)));
    services.append(in(ServiceCategory::payments, QStringLiteral("Stripe")));
    // These are served and refreshed before logging is switched on. refresh already creates the
    // harness and its StatusManager.
    serve(services);
    refresh();
    DiagnosticsLogger &logger = DiagnosticsLogger::shared();
    logger.enable();
    // Picks from the logger's buffer the entries whose event field has that name, in the order
    // they were logged.
    auto events = [&](const QString &name) {
        QList<FieldMap> found;
        for (const FieldMap &entry : logger.buffer())
            if (entry.value(QStringLiteral("event")) == FieldValue::text(name))
                found.append(entry);
        return found;
    };
    // The absence checks below expect each flush to leave the buffer empty.
    auto drain = [&] { logger.flush(); };

    drain();
    ASSERT_NE(loadServices(), nullptr);
    // Coming on screen builds the groups once.
    QList<FieldMap> rebuilt = events(QStringLiteral("rebuild_groups"));
    ASSERT_EQ(rebuilt.size(), 1);
    EXPECT_EQ(rebuilt[0].value(QStringLiteral("serviceCount")), FieldValue::integer(21));
    EXPECT_EQ(rebuilt[0].value(QStringLiteral("enabledCount")), FieldValue::integer(21));
    EXPECT_FALSE(events(QStringLiteral("services_body_eval")).isEmpty());
    const QList<FieldMap> sections = events(QStringLiteral("accordion_body"));
    // There is one accordion_body per section: the open one with its 20 rows and a closed
    // Payments. Each of the 20 rows logs one row_body, starting with Cloud 0.
    ASSERT_EQ(sections.size(), 2);
    EXPECT_EQ(sections[0].value(QStringLiteral("cat")), FieldValue::text(QStringLiteral("Cloud & Hosting")));
    EXPECT_EQ(sections[0].value(QStringLiteral("expanded")), FieldValue::boolean(true));
    EXPECT_EQ(sections[0].value(QStringLiteral("rows")), FieldValue::integer(20));
    EXPECT_EQ(sections[1].value(QStringLiteral("expanded")), FieldValue::boolean(false));
    EXPECT_EQ(events(QStringLiteral("row_body")).size(), 20);
    EXPECT_EQ(events(QStringLiteral("row_body")).first().value(QStringLiteral("svc")), FieldValue::text(QStringLiteral("Cloud 0")));

    // Statuses alone rebuild nothing; a switched-off service rebuilds the groups.
    drain();
    // A status change alone re-evaluates the body but logs no rebuild_groups.
    services[3].status = QStringLiteral("major_outage");
    show(services);
    EXPECT_TRUE(events(QStringLiteral("rebuild_groups")).isEmpty());
    EXPECT_FALSE(events(QStringLiteral("services_body_eval")).isEmpty());
    // Switching Cloud 0 off, allowed with 21 watched, rebuilds the groups once, with 20 enabled.
    flip(row(QStringLiteral("Cloud 0")));
    rebuilt = events(QStringLiteral("rebuild_groups"));
    ASSERT_EQ(rebuilt.size(), 1);
    EXPECT_EQ(rebuilt[0].value(QStringLiteral("enabledCount")), FieldValue::integer(20));

    // Every step of the catalogue's scrolling, as minus its offset.
    drain();
    auto *list = views().item(QStringLiteral("catalogue"));
    // An offset of 25.7 is logged as -25, so the fraction is dropped; 60 is logged as -60.
    list->setProperty("contentY", 25.7);
    views().settle();
    list->setProperty("contentY", 60.0);
    views().settle();
    const QList<FieldMap> scrolls = events(QStringLiteral("scroll"));
    ASSERT_EQ(scrolls.size(), 2);
    EXPECT_EQ(scrolls[0].value(QStringLiteral("y")), FieldValue::integer(-25));
    EXPECT_EQ(scrolls[1].value(QStringLiteral("y")), FieldValue::integer(-60));
    // The results list does not report its scrolling.
    type(QStringLiteral("cloud"));
    drain();
    views().item(QStringLiteral("resultList"))->setProperty("contentY", 30.0);
    views().settle();
    EXPECT_TRUE(events(QStringLiteral("scroll")).isEmpty());
}
