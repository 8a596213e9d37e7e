/*
 * Tests grouping, sorting and searching of the service catalogue for the My Stack sheet, then
 * drive the sheet itself through the shared MyStackTest fixture. StackSheetGroups::grouped turns a
 * flat service list into named sections, and filtered narrows those sections by a search string;
 * the first two tests call them directly. The fixture tests load the tab, open the sheet, feed
 * services with show(), and check three things: what the QML items display, how the sheet's row
 * model signals changes, and what the status manager and stored settings end up holding. Search
 * text, selection clicks and catalogue refreshes are expected to change rows in place rather than
 * reset the model.
 */
#include "tests/services/MyStackTestSupport.h"
#include "WexloBar/services/MyStackSheetModel.h"
#include "WexloBar/services/StackSheetGroups.h"

#include <QAbstractItemModelTester>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextLayout>

namespace {

// Expected colour of a selected row's mark, compared through colorNear rather than exactly.
const QColor purple("#bf5af2");
// White at 55 % opacity, the expected colour of an unselected row's mark.
const QColor secondary = QColor::fromRgbF(1, 1, 1, 0.55);

using Section = StackSheetGroups::Section;

// One service in every category, in declaration order.
QList<ProxyService> oneOfEach()
{
    QList<ProxyService> services;
    int i = 0;
    // Names are padded to two digits, e.g. the fourth category gets "S03", so every name differs
    // and none is dropped by grouped as a repeated name.
    for (ServiceCategory category : ServiceCategories::allCases())
        services.append(in(category, QStringLiteral("S%1").arg(i++, 2, 10, QLatin1Char('0'))));
    return services;
}

// Flattens sections to their names so a whole section order can be checked in one comparison.
QStringList sectionNames(const QList<Section> &sections)
{
    QStringList names;
    for (const Section &section : sections)
        names.append(section.name);
    return names;
}

} // namespace

TEST(StackSheetGroupsTest, SectionsAndNamesInCodePointOrderOfTheirDisplayNames)
{
    const QList<Section> sections = StackSheetGroups::grouped(oneOfEach());
    // Code-point order puts "AI & Machine Learning" before "Auth & Security" because 'I' (0x49) is
    // below 'u' (0x75), and "CI/CD …" before "Cloud …" for the same reason.
    EXPECT_EQ(sectionNames(sections),
              QStringList({"AI & Machine Learning", "Auth & Security", "CI/CD & Version Control", "Cloud & Hosting",
                           "Communication", "Databases & Storage", "Design Tools", "Developer Tools", "Media & Assets",
                           "Mobile & Platform", "Monitoring & Analytics", "Payments", "Project Management", "Social & Media"}));

    // Within a section: capitals before small letters, digits first, stable for names that are
    // the same once composed, a repeated name at its first place only.
    const QString composed = QString::fromUcs4(U"\u00E9t\u00E9");
    // The same word as composed, but with each é spelled as e plus a combining acute accent; the
    // two compare equal once composed, so only their input order can separate them.
    const QString decomposed = QString::fromUcs4(U"e\u0301te\u0301");
    // The payments "Vercel" repeats a name already placed under Cloud & Hosting, so it is dropped
    // and Payments yields no section; hence exactly one section.
    const QList<Section> cloud = StackSheetGroups::grouped({
        in(ServiceCategory::cloudHosting, QStringLiteral("vercel")), in(ServiceCategory::cloudHosting, decomposed),
        in(ServiceCategory::cloudHosting, QStringLiteral("Vercel")), in(ServiceCategory::cloudHosting, QStringLiteral("1Password")),
        in(ServiceCategory::cloudHosting, composed),                 in(ServiceCategory::payments, QStringLiteral("Vercel")),
        in(ServiceCategory::cloudHosting, QStringLiteral("f")),
    });
    ASSERT_EQ(cloud.size(), 1);
    // Trace: '1' (0x31) < 'V' (0x56) < 'f' (0x66) < 'v' (0x76) < é (0xE9). The decomposed spelling
    // comes before the composed one because it was given first.
    EXPECT_EQ(cloud[0].services, QStringList({"1Password", "Vercel", "f", "vercel", decomposed, composed}));
    // An empty catalogue yields no sections at all, not empty ones.
    EXPECT_TRUE(StackSheetGroups::grouped({}).isEmpty());
}

TEST(StackSheetGroupsTest, TheSearchMatchesNamesIgnoringCaseAsTyped)
{
    // Two names contain "Cloud", one in each of two sections, and a category name contains it as
    // well, which lets the cases tell name matches from category matches.
    const QList<Section> all = StackSheetGroups::grouped({
        in(ServiceCategory::cloudHosting, QStringLiteral("Google Cloud")), in(ServiceCategory::cloudHosting, QStringLiteral("Vercel")),
        in(ServiceCategory::cicd, QStringLiteral("CloudBuild")),           in(ServiceCategory::payments, QStringLiteral("Stripe")),
    });
    // Each case gives the search text, the section names expected in order, and every service name
    // expected across those sections in order.
    const struct { const char *what; const char *text; QStringList sections; QStringList names; } cases[] = {
        {"lower case", "cloud", {"CI/CD & Version Control", "Cloud & Hosting"}, {"CloudBuild", "Google Cloud"}},
        {"upper case alike", "CLOUD", {"CI/CD & Version Control", "Cloud & Hosting"}, {"CloudBuild", "Google Cloud"}},
        {"one space: names with a space", " ", {"Cloud & Hosting"}, {"Google Cloud"}},
        {"not trimmed", " cloud", {"Cloud & Hosting"}, {"Google Cloud"}},
        {"names only, not the category", "Hosting", {}, {}},
        {"nothing", "zzz", {}, {}},
        {"empty: everything", "", {"CI/CD & Version Control", "Cloud & Hosting", "Payments"}, {"CloudBuild", "Google Cloud", "Vercel", "Stripe"}},
    };
    for (const auto &c : cases) {
        // filtered works on already grouped sections, so section and row order come from grouped
        // and are kept; a section with no matching name is left out.
        const QList<Section> found = StackSheetGroups::filtered(all, QString::fromUtf8(c.text));
        EXPECT_EQ(sectionNames(found), c.sections) << c.what;
        QStringList names;
        for (const Section &section : found)
            names += section.services;
        EXPECT_EQ(names, c.names) << c.what;
    }
}

// Empty subclass so these tests get their own suite name while sharing MyStackTest's setup and
// helpers.
class MyStackSheetTest : public MyStackTest
{
};

// A long search that matches nothing comes back whole: the message wraps over as many lines
// as it needs, and every character of it lies on one of them, inside the sheet.
TEST_F(MyStackSheetTest, ALongSearchWithNoMatchIsShownWhole)
{
    ASSERT_NE(loadMyStack(), nullptr);
    openSheet();
    show({in(ServiceCategory::cloudHosting, QStringLiteral("Vercel"))});
    QString search;
    // Builds digits with a space after every seventeenth one, giving a break point every 18
    // characters; the first run is "01234567890123456 ". The loop stops once there are 120 or more
    // characters.
    for (int i = 0; search.size() < 120; ++i)
        search += QString::number(i % 10) + (i % 17 == 16 ? QStringLiteral(" ") : QString());
    // Cutting to 119 and appending '!' gives exactly 120 characters whatever the loop overshot by,
    // and ends on a character that a cut-off tail would lose first.
    search.truncate(119);
    search += QLatin1Char('!');
    ASSERT_EQ(search.size(), 120);
    sheet()->setSearchText(search);
    views().settle();

    // The message quotes the search verbatim inside straight double quotes.
    const QString expected = QStringLiteral("No services match \"") + search + QLatin1Char('"');
    QQuickItem *message = find(QStringLiteral("noMatch"));
    ASSERT_TRUE(message && message->isVisible());
    EXPECT_EQ(message->property("text").toString(), expected);
    // No truncation, at least three lines, and content no larger than the item (half a point
    // allowed for rounding) together mean the whole message fits by wrapping.
    EXPECT_FALSE(message->property("truncated").toBool());
    EXPECT_GE(message->property("lineCount").toInt(), 3);
    EXPECT_LE(message->property("contentWidth").toDouble(), message->width() + 0.5);
    EXPECT_LE(message->property("contentHeight").toDouble(), message->height() + 0.5);
    views().saveSnapshot(QStringLiteral("MyStackSheet-long-no-match"));

    // Laid out as the item lays it out, the lines hold every character in order.
    QTextLayout layout(expected, message->property("font").value<QFont>());
    QTextOption option;
    // Wrapping at word boundaries or anywhere lets a run of seventeen digits break mid-run if it
    // is wider than the item.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QString onLines;
    // Each line gets the item's width; joining every line's slice from textStart for textLength
    // rebuilds the message only if no character was dropped.
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(message->width());
        EXPECT_LE(line.naturalTextWidth(), message->width() + 0.5);
        onLines += expected.mid(line.textStart(), line.textLength());
    }
    layout.endLayout();
    EXPECT_EQ(onLines, expected);
    // Equal line counts show this layout matches the item's own, so the character check above
    // speaks for what is on screen.
    EXPECT_EQ(layout.lineCount(), message->property("lineCount").toInt());

    // Inside the sheet's body.
    QQuickItem *body = find(QStringLiteral("sheetBody"));
    ASSERT_TRUE(body);
    // The message's own rectangle, mapped into body coordinates, must lie within the body's
    // bounds.
    const QRectF frame = message->mapRectToItem(body, QRectF(0, 0, message->width(), message->height()));
    EXPECT_TRUE(QRectF(0, 0, body->width(), body->height()).contains(frame));
}

TEST_F(MyStackSheetTest, HeaderSearchAndBodyStates)
{
    ASSERT_NE(loadMyStack(), nullptr);
    openSheet();

    // A card of 320 × 440 in the middle of the popover window.
    QObject *popup = harness->findObject(QStringLiteral("myStackSheet"));
    EXPECT_DOUBLE_EQ(popup->property("width").toDouble(), 320);
    EXPECT_DOUBLE_EQ(popup->property("height").toDouble(), 440);
    EXPECT_DOUBLE_EQ(popup->property("x").toDouble(), 30);
    EXPECT_DOUBLE_EQ(popup->property("y").toDouble(), 30);
    EXPECT_EQ(textOf(QStringLiteral("sheetTitle")), QStringLiteral("My Stack"));
    EXPECT_FALSE(shows(QStringLiteral("selectedBadge")));
    EXPECT_FALSE(shows(QStringLiteral("clearArea")));
    EXPECT_EQ(textOf(QStringLiteral("placeholder")), QStringLiteral("Search services…"));

    // No services yet: loading, even with search text.
    EXPECT_TRUE(shows(QStringLiteral("loadingState")));
    EXPECT_EQ(textOf(QStringLiteral("loadingText")), QStringLiteral("Loading services…"));
    type(QStringLiteral("zzz"));
    EXPECT_EQ(sheet()->searchText(), QStringLiteral("zzz"));
    EXPECT_TRUE(shows(QStringLiteral("loadingState")));
    // noMatch stays hidden while loading, so an empty catalogue is never reported as a failed
    // search.
    EXPECT_FALSE(shows(QStringLiteral("noMatch")));
    views().saveSnapshot(QStringLiteral("MyStackSheet-loading"));

    // Services arrive: the search still matches nothing.
    show({in(ServiceCategory::cloudHosting, QStringLiteral("Vercel")), in(ServiceCategory::cicd, QStringLiteral("GitHub"))});
    EXPECT_FALSE(shows(QStringLiteral("loadingState")));
    EXPECT_EQ(textOf(QStringLiteral("noMatch")), QStringLiteral("No services match \"zzz\""));
    // When nothing matches, the list itself is hidden rather than shown empty.
    EXPECT_FALSE(shows(QStringLiteral("stackList")));
    views().saveSnapshot(QStringLiteral("MyStackSheet-no-match"));

    // The echoed text is shown as typed.
    sheet()->setSearchText(QStringLiteral("<b>x</b>"));
    views().settle();
    EXPECT_EQ(textOf(QStringLiteral("noMatch")), QStringLiteral("No services match \"<b>x</b>\""));
    // Plain-text format keeps the typed markup from being rendered, so the tags appear literally.
    EXPECT_EQ(find(QStringLiteral("noMatch"))->property("textFormat").toInt(), int(Qt::PlainText));

    // The clear symbol empties the search and the whole list shows.
    click(QStringLiteral("clearButton"));
    EXPECT_EQ(sheet()->searchText(), QString());
    EXPECT_TRUE(shows(QStringLiteral("stackList")));
    // Rows follow section order, CI/CD & Version Control before Cloud & Hosting, so GitHub
    // precedes Vercel.
    EXPECT_EQ(sheetRows(), QStringList({"GitHub", "Vercel"}));

    // Each presentation starts with an empty search.
    type(QStringLiteral("git"));
    EXPECT_EQ(sheetRows(), QStringList({"GitHub"}));
    // Done closes the sheet with "git" still typed; reopening must show an empty field and all
    // rows again.
    click(QStringLiteral("doneButton"));
    openSheet();
    EXPECT_EQ(sheet()->searchText(), QString());
    EXPECT_EQ(textOf(QStringLiteral("searchField")), QString());
    EXPECT_EQ(sheetRows(), QStringList({"GitHub", "Vercel"}));

    // Escape closes it too, and the tab knows.
    QTest::keyClick(views().window(), Qt::Key_Escape);
    views().settle(std::chrono::milliseconds(50));
    // The controller's flag and the sheet's visibility must both turn off, so the tab does not
    // treat the sheet as still open.
    EXPECT_FALSE(controller()->showMyStackSheet());
    EXPECT_FALSE(sheetOpen());
}

TEST_F(MyStackSheetTest, EveryServiceByCategoryWithTheCurrentHeaderPinned)
{
    QList<ProxyService> services;
    // Twelve Cloud & Hosting rows, "Cloud 00" to "Cloud 11", make the list long enough to scroll,
    // and the zero padding keeps them in numeric order under code-point sorting.
    for (int i = 0; i < 12; ++i)
        services.append(in(ServiceCategory::cloudHosting, QStringLiteral("Cloud %1").arg(i, 2, 10, QLatin1Char('0'))));
    services.append({in(ServiceCategory::design, QStringLiteral("Figma")), in(ServiceCategory::developerTools, QStringLiteral("npm")),
                     in(ServiceCategory::cicd, QStringLiteral("GitHub")), in(ServiceCategory::cicd, QStringLiteral("Bitbucket"))});
    show(services);
    // Switched off for monitoring, still listed and selectable.
    StatusManagerTestAccess::setDisabledNames(views().monitor(), {QStringLiteral("Figma")});
    ASSERT_NE(loadMyStack(), nullptr);
    openSheet();

    MyStackSheetModel *model = sheet()->groupedServices();
    QStringList sectionsInOrder;
    // Rows carry their section name; collapsing runs of equal names recovers the section order
    // from the flat model.
    for (int i = 0; i < model->count(); ++i)
        if (sectionsInOrder.isEmpty() || sectionsInOrder.last() != model->row(i).section)
            sectionsInOrder.append(model->row(i).section);
    EXPECT_EQ(sectionsInOrder, QStringList({"CI/CD & Version Control", "Cloud & Hosting", "Design Tools", "Developer Tools"}));
    // Bitbucket precedes GitHub by code point ('B' < 'G'), and then the Cloud & Hosting rows
    // begin.
    EXPECT_EQ(sheetRows().mid(0, 3), QStringList({"Bitbucket", "GitHub", "Cloud 00"}));
    EXPECT_TRUE(shows(QStringLiteral("section:CI/CD & Version Control")));
    QQuickItem *header = find(QStringLiteral("section:CI/CD & Version Control"));
    QQuickItem *headerName = header->findChild<QQuickItem *>(QStringLiteral("sectionName"));
    EXPECT_EQ(headerName->property("text").toString(), QStringLiteral("CI/CD & Version Control"));
    EXPECT_EQ(headerName->property("textFormat").toInt(), int(Qt::PlainText));
    // Full opacity, as a pinned header is drawn over the rows that scroll beneath it.
    EXPECT_EQ(header->property("color").value<QColor>().alpha(), 255);
    views().saveSnapshot(QStringLiteral("MyStackSheet-list"));

    // Scrolled into "Cloud & Hosting": its header stays at the top of the list.
    QQuickItem *list = find(QStringLiteral("stackList"));
    ASSERT_NE(list, nullptr);
    // Scrolling 200 points moves past the CI/CD rows into Cloud & Hosting.
    list->setProperty("contentY", 200);
    views().settle(std::chrono::milliseconds(50));
    QQuickItem *pinned = find(QStringLiteral("section:Cloud & Hosting"));
    ASSERT_NE(pinned, nullptr);
    // A pinned header sits exactly at the list's top edge in list coordinates.
    EXPECT_DOUBLE_EQ(pinned->mapToItem(list, QPointF(0, 0)).y(), 0);
    views().saveSnapshot(QStringLiteral("MyStackSheet-pinned"));

    // Figma, switched off, is chosen like any other.
    QMetaObject::invokeMethod(list, "positionViewAtEnd");
    views().settle(std::chrono::milliseconds(50));
    click(QStringLiteral("stackRow:Figma"));
    EXPECT_EQ(views().monitor().myStack(), QSet<QString>{QStringLiteral("Figma")});
}

TEST_F(MyStackSheetTest, TapsMarksTheCountAndClearing)
{
    // The payments name contains markup, to check that names are shown as written.
    show({in(ServiceCategory::cloudHosting, QStringLiteral("Vercel")), in(ServiceCategory::cicd, QStringLiteral("GitHub")),
          in(ServiceCategory::payments, QStringLiteral("<i>Pay</i>"))});
    StatusManager &monitor = views().monitor();
    // A name the catalogue lacks counts in the badge and has no row.
    monitor.setMyStack({QStringLiteral("Gone Service")});
    ASSERT_NE(loadMyStack(), nullptr);
    openSheet();
    MyStackSheetModel *model = sheet()->groupedServices();
    // Fatal mode aborts on any breach of the model contract for the rest of the test, including
    // the in-place updates below.
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // Records the model's dataChanged, insert, remove, move and reset signals so each step can
    // count them.
    ModelSignals changes(model);
    EXPECT_EQ(textOf(QStringLiteral("selectedText")), QStringLiteral("1 selected"));
    EXPECT_TRUE(shows(QStringLiteral("clearArea")));
    EXPECT_FALSE(sheetRows().contains(QStringLiteral("Gone Service")));

    // A click in the empty middle of a row: one assignment, one row's mark.
    QSignalSpy assignments(&monitor, &StatusManager::myStackChanged);
    QQuickItem *row = find(QStringLiteral("stackRow:GitHub"));
    ASSERT_NE(row, nullptr);
    QQuickItem *mark = row->findChild<QQuickItem *>(QStringLiteral("mark"));
    EXPECT_EQ(mark->property("name").toString(), QStringLiteral("circle"));
    EXPECT_TRUE(colorNear(mark->property("color").value<QColor>(), secondary));
    // Clicking at 60 % of the width and half the height hits the row itself rather than its mark.
    views().click(row, Qt::LeftButton, QPointF(row->width() * 0.6, row->height() / 2));
    views().settle(std::chrono::milliseconds(20));
    // Exactly one myStackChanged: the click must assign once, not twice.
    EXPECT_EQ(assignments.size(), 1);
    EXPECT_EQ(monitor.myStack(), QSet<QString>({"Gone Service", "GitHub"}));
    EXPECT_EQ(textOf(QStringLiteral("selectedText")), QStringLiteral("2 selected"));
    // A single dataChanged whose top-left and bottom-right are both the GitHub row, so only that
    // row's mark updates.
    ASSERT_EQ(changes.changed.size(), 1);
    const int gitHubRow = int(sheetRows().indexOf(QStringLiteral("GitHub")));
    EXPECT_EQ(changes.changed.first().at(0).value<QModelIndex>().row(), gitHubRow);
    EXPECT_EQ(changes.changed.first().at(1).value<QModelIndex>().row(), gitHubRow);
    EXPECT_EQ(changes.inserted.size() + changes.removed.size() + changes.moved.size(), 0);
    // The same delegate pointer before and after shows the row was updated in place instead of
    // being rebuilt.
    EXPECT_EQ(find(QStringLiteral("stackRow:GitHub")), row) << "the row was rebuilt";
    EXPECT_EQ(mark->property("name").toString(), QStringLiteral("checkmark.circle.fill"));
    EXPECT_TRUE(colorNear(mark->property("color").value<QColor>(), purple));
    views().settle(std::chrono::milliseconds(250));
    views().saveSnapshot(QStringLiteral("MyStackSheet-selected"));
    changes.clear();

    // A click on the mark itself toggles as well.
    views().click(mark);
    views().settle(std::chrono::milliseconds(20));
    EXPECT_EQ(assignments.size(), 2);
    // Unselecting GitHub leaves the unlisted name untouched.
    EXPECT_EQ(monitor.myStack(), QSet<QString>{QStringLiteral("Gone Service")});
    // A third toggle reselects GitHub, so the clear below has two names to remove.
    views().click(mark);
    views().settle(std::chrono::milliseconds(20));

    // Names as written.
    QQuickItem *pay = find(QStringLiteral("stackRow:<i>Pay</i>"));
    ASSERT_NE(pay, nullptr);
    QQuickItem *payName = pay->findChild<QQuickItem *>(QStringLiteral("name"));
    EXPECT_EQ(payName->property("text").toString(), QStringLiteral("<i>Pay</i>"));
    EXPECT_EQ(payName->property("textFormat").toInt(), int(Qt::PlainText));
    EXPECT_DOUBLE_EQ(pay->findChild<QQuickItem *>(QStringLiteral("icon"))->width(), 20);

    // "Clear selection" empties the set, the unlisted name included, and the stored setting.
    click(QStringLiteral("clearSelectionButton"));
    EXPECT_TRUE(monitor.myStack().isEmpty());
    EXPECT_FALSE(shows(QStringLiteral("selectedBadge")));
    EXPECT_FALSE(shows(QStringLiteral("clearArea")));
    // The reloaded settings and the JSON file both show the key kept as an empty array rather than
    // removed.
    EXPECT_EQ(reopenDefaults()->stringListValue(SettingsKeys::myStack), QStringList());
    QFile file(configDir() + QStringLiteral("/defaults.json"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Reads values → myStack → value straight from defaults.json, to check the on-disk shape and
    // not only the loaded value.
    const QJsonObject stored =
        QJsonDocument::fromJson(file.readAll()).object().value(QStringLiteral("values")).toObject().value(SettingsKeys::myStack).toObject();
    EXPECT_TRUE(stored.value(QStringLiteral("value")).isArray());
    EXPECT_TRUE(stored.value(QStringLiteral("value")).toArray().isEmpty());

    // From an empty selection one tap brings the badge and "Clear selection" back at once.
    click(QStringLiteral("stackRow:Vercel"));
    EXPECT_EQ(monitor.myStack(), QSet<QString>{QStringLiteral("Vercel")});
    EXPECT_TRUE(shows(QStringLiteral("selectedBadge")));
    EXPECT_EQ(textOf(QStringLiteral("selectedText")), QStringLiteral("1 selected"));
    EXPECT_TRUE(shows(QStringLiteral("clearArea")));
    // Nothing of this was counted.
    views().settle(std::chrono::milliseconds(200));
    // One edit event and one stored analytics document in total: the toggles and clears inside the
    // sheet added none.
    EXPECT_EQ(taps(AnalyticsEvent::myStackEdit), 1);
    EXPECT_EQ(storedCollection(QStringLiteral("feature_analytics")).size(), 1);
}

TEST_F(MyStackSheetTest, KeystrokesAndRefreshesChangeRowsInPlace)
{
    const QList<ProxyService> services{
        in(ServiceCategory::cloudHosting, QStringLiteral("Google Cloud")), in(ServiceCategory::cloudHosting, QStringLiteral("Vercel")),
        in(ServiceCategory::cicd, QStringLiteral("CloudBuild")),           in(ServiceCategory::cicd, QStringLiteral("GitHub")),
        in(ServiceCategory::payments, QStringLiteral("Stripe")),           in(ServiceCategory::cloudHosting, QStringLiteral("Cloudflare")),
    };
    show(services);
    ASSERT_NE(loadMyStack(), nullptr);
    openSheet();
    MyStackSheetModel *model = sheet()->groupedServices();
    QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    ModelSignals changes(model);
    // Initial order: CI/CD (CloudBuild, GitHub), Cloud & Hosting (Cloudflare, Google Cloud,
    // Vercel), Payments (Stripe).
    EXPECT_EQ(sheetRows(), QStringList({"CloudBuild", "GitHub", "Cloudflare", "Google Cloud", "Vercel", "Stripe"}));
    // QPointer turns null if the delegate is destroyed, so comparing it later detects a rebuilt
    // row.
    QPointer<QQuickItem> cloudflare = find(QStringLiteral("stackRow:Cloudflare"));
    ASSERT_NE(cloudflare, nullptr);

    type(QStringLiteral("cloud"));
    // "cloud" keeps the three names that contain it in any case; GitHub, Vercel and Stripe go.
    EXPECT_EQ(sheetRows(), QStringList({"CloudBuild", "Cloudflare", "Google Cloud"}));
    EXPECT_GE(changes.removed.size(), 1);
    // Narrowing only removes rows; nothing is inserted back.
    EXPECT_EQ(changes.inserted.size(), 0);
    EXPECT_EQ(find(QStringLiteral("stackRow:Cloudflare")), cloudflare.data()) << "a row that stayed was rebuilt";
    changes.clear();

    QTest::keyClick(views().window(), Qt::Key_Backspace);
    views().settle(std::chrono::milliseconds(20));
    // "clou" matches the same three names, so nothing changes.
    EXPECT_EQ(sheetRows(), QStringList({"CloudBuild", "Cloudflare", "Google Cloud"}));
    QTest::keyClick(views().window(), Qt::Key_Backspace);
    QTest::keyClick(views().window(), Qt::Key_Backspace);
    QTest::keyClick(views().window(), Qt::Key_Backspace);
    views().settle(std::chrono::milliseconds(20));
    EXPECT_EQ(sheet()->searchText(), QStringLiteral("c"));
    // At "c" Vercel matches again and is inserted; GitHub and Stripe contain no c.
    EXPECT_EQ(sheetRows(), QStringList({"CloudBuild", "Cloudflare", "Google Cloud", "Vercel"}));
    EXPECT_GE(changes.inserted.size(), 1);
    changes.clear();
    // The search is cleared and its signals discarded, so the refresh below is measured alone.
    sheet()->clearSearch();
    views().settle();
    changes.clear();

    // A refresh that drops one service, moves one to another category and changes statuses.
    QList<ProxyService> refreshed = services;
    // After this removal the indices are 0 Google Cloud, 1 CloudBuild, 2 GitHub, 3 Stripe, 4
    // Cloudflare, which the next two lines rely on.
    refreshed.removeAt(1); // Vercel
    refreshed[3].status = QStringLiteral("major_outage"); // Stripe
    refreshed[4].category = ServiceCategory::cicd;      // Cloudflare
    show(refreshed);
    // Cloudflare now sorts into CI/CD between CloudBuild ('B' 0x42 < 'f' 0x66) and GitHub, and
    // Cloud & Hosting keeps only Google Cloud.
    EXPECT_EQ(sheetRows(), QStringList({"CloudBuild", "Cloudflare", "GitHub", "Google Cloud", "Stripe"}));
    EXPECT_EQ(model->row(1).section, QStringLiteral("CI/CD & Version Control"));
    EXPECT_GE(changes.removed.size(), 1);
    // The refresh must be applied by row-level signals, never by a model reset.
    EXPECT_EQ(changes.resets.size(), 0);
    // Gives the removed row's delegate time to be destroyed before checking that it is gone.
    views().settle(std::chrono::milliseconds(100));
    EXPECT_EQ(find(QStringLiteral("stackRow:Vercel")), nullptr);
    changes.clear();

    // Statuses alone change nothing.
    refreshed[0].status = QStringLiteral("degraded");
    show(refreshed);
    // A refresh that changes only a status must emit no row signal of any kind, not even
    // dataChanged.
    EXPECT_EQ(changes.inserted.size() + changes.removed.size() + changes.moved.size() + changes.changed.size(), 0);
}
