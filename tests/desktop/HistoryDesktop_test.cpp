// The History tab on a real desktop (scripts/desktop-runner.sh): the application's own start-up
// against the local stand-in for the status proxy and the maker API, clicked and typed into with
// xdotool.
#include "tests/desktop/DesktopTestSupport.h"
#include "tests/support/PostgresTestServer.h"
#include "WexloBar/engine/IncidentLogDocument.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/store/PostgresDocumentStore.h"
#include "WexloBar/shell/PopoverWindow.h"

#include <QElapsedTimer>
#include <QQuickItem>
#include <QQuickView>
#include <QScopeGuard>

#include <iostream>

using namespace std::chrono_literals;

namespace {

QString snapshot(const QString &name)
{
    return saveScreenshot(QStringLiteral("history-") + name);
}

QList<DocumentSnapshot> loggedChanges()
{
    return runTask(HostedServices::documentStore().getDocuments(Query(QString::fromLatin1(IncidentLogDocument::collection))));
}

class HistoryDesktopTest : public StandinDesktopTest
{
protected:
    // A change every second, on the schedule with outages.
    QStringList standinOptions() const override
    {
        return {QStringLiteral("--step"), QStringLiteral("1"), QStringLiteral("--variant"), QStringLiteral("7")};
    }
};

TEST_F(HistoryDesktopTest, HistoryShowsTodaysOutageAndAnswersAQuestion)
{
    StatusManager *monitor = delegate->monitor();
    ASSERT_TRUE(waitUntil([&] { return !monitor->activeServices().isEmpty(); }, 15s)) << "no reply from the stand-in";

    // The stand-in's schedule brings an outage within a few steps: refresh once a step until a
    // watched service has gone into an outage and the change is in the shared log.
    QString outage;
    const bool logged = waitUntil(
        [&] {
            if (!monitor->isRefreshing())
                runTask(monitor->refresh());
            spinEventLoop(300ms);
            for (const DocumentSnapshot &doc : loggedChanges()) {
                const auto status = doc.data.value(QStringLiteral("status")).textValue();
                if (status && ServiceStatuses::isOutage(ServiceStatuses::parse(*status)))
                    outage = doc.data.value(QStringLiteral("serviceName")).textValue().value_or(QString());
            }
            return !outage.isEmpty();
        },
        60s);
    ASSERT_TRUE(logged) << "no outage of a watched service reached the incident log";
    delegate->dismissAlert();

    delegate->togglePopover();
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    QQuickView *window = delegate->popover()->window();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, 5s)) << "the popover never got the focus";
    spinEventLoop(500ms);
    QQuickItem *root = window->rootObject();
    QQuickItem *historyButton = find(QStringLiteral("sidebarButton_history"));
    ASSERT_NE(historyButton, nullptr);
    click(historyButton);

    // The list shows "Today" with the outage among its rows.
    const QString todayKey = QDate::currentDate().toString(Qt::ISODate);
    QQuickItem *todayHeader = nullptr;
    QQuickItem *outageName = nullptr;
    const bool listed = waitUntil(
        [&] {
            todayHeader = find(QStringLiteral("dayHeader:") + todayKey);
            outageName = nullptr;
            for (QQuickItem *name : itemsNamed(root, QStringLiteral("serviceName")))
                if (name->isVisible() && name->property("text").toString() == outage)
                    outageName = name;
            return todayHeader && outageName;
        },
        10s);
    ASSERT_TRUE(listed) << "the History list does not show today's change of " << outage.toStdString();
    QQuickItem *title = todayHeader->findChild<QQuickItem *>(QStringLiteral("dayTitle"));
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->property("text").toString(), QStringLiteral("Today"));
    spinEventLoop(300ms);
    snapshot(QStringLiteral("list"));

    // A question typed into the box, then Return: the stand-in's answer under "AI Answer".
    QQuickItem *field = find(QStringLiteral("questionField"));
    ASSERT_NE(field, nullptr);
    click(field);
    ASSERT_TRUE(waitUntil([&] { return field->hasActiveFocus(); }, 5s));
    xdotool({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), QStringLiteral("Which service had the most downtime?")});
    ASSERT_TRUE(waitUntil([&] { return field->property("text").toString() == QLatin1String("Which service had the most downtime?"); }, 10s))
        << field->property("text").toString().toStdString();
    xdotool({QStringLiteral("key"), QStringLiteral("Return")});

    QQuickItem *answer = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (answer = find(QStringLiteral("answerText"))) != nullptr; }, 15s))
        << "no answer card";
    QQuickItem *answerTitle = find(QStringLiteral("answerTitle"));
    ASSERT_NE(answerTitle, nullptr);
    EXPECT_EQ(answerTitle->property("text").toString(), QStringLiteral("AI Answer"));
    EXPECT_TRUE(answer->property("text").toString().contains(QStringLiteral("local stand-in")));
    EXPECT_TRUE(answer->property("text").toString().contains(QStringLiteral("7d")));
    EXPECT_FALSE(field->hasActiveFocus());
    spinEventLoop(600ms); // the answer's fade-in
    snapshot(QStringLiteral("answer"));
}

// The History tab on a shared store whose server falls silent (every process of it stopped)
// after the tab has loaded once.
class SharedHistoryDesktopTest : public StandinDesktopTest
{
protected:
    void SetUp() override
    {
        database = server.createDatabase();
        store = std::make_unique<PostgresDocumentStore>(server.appUriWithPassword(database));
        HostedServices::setDocumentStore(store.get());
        StandinDesktopTest::SetUp();
    }
    void TearDown() override
    {
        if (server.isPaused())
            server.resume();
        StandinDesktopTest::TearDown();
        HostedServices::setDocumentStore(nullptr);
        store.reset();
    }

    PostgresTestServer &server = PostgresTestServer::instance();
    QString database;
    std::unique_ptr<PostgresDocumentStore> store;
};

// Clicks queued behind a call that waits on the silent server do not each wait their turn: the
// last click's "Couldn't load history" shows within 15 s of it.
TEST_F(SharedHistoryDesktopTest, ASilentServerShowsCouldNotLoadWithinItsTimeHoweverManyClicksCameBefore)
{
    StatusManager *monitor = delegate->monitor();
    ASSERT_TRUE(waitUntil([&] { return !monitor->activeServices().isEmpty(); }, 15s)) << "no reply from the stand-in";
    delegate->dismissAlert();
    closeNotifications();
    delegate->togglePopover();
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    QQuickView *window = delegate->popover()->window();
    ASSERT_TRUE(waitUntil([&] { return window->isActive(); }, 5s)) << "the popover never got the focus";
    spinEventLoop(500ms);
    click(find(QStringLiteral("sidebarButton_history")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("incidentList")) || find(QStringLiteral("emptyState")); }, 10s))
        << "the History never loaded from the shared store";

    server.pause();
    for (const char *range : {"24h", "30d", "7d", "24h"})
        click(waitFor(QStringLiteral("rangeSegment:") + QLatin1String(range)));
    QQuickItem *last = waitFor(QStringLiteral("rangeSegment:30d"));
    ASSERT_NE(last, nullptr);
    QElapsedTimer sinceClick;
    clickAt(centreOnScreen(last));
    sinceClick.start();
    const bool failed = waitUntil([&] { return find(QStringLiteral("failedState")) != nullptr; }, 20s);
    const qint64 waited = sinceClick.elapsed();
    snapshot(QStringLiteral("silent-server"));
    ASSERT_TRUE(failed) << "no \"Couldn't load history\" within 20 s of the last click";
    EXPECT_LT(waited, 15000);
    std::cout << "[ figure   ] \"Couldn't load history\" " << waited << " ms after the fifth click\n";
    EXPECT_FALSE(textOf(QStringLiteral("errorText")).contains(server.appPassword()));
}

} // namespace
