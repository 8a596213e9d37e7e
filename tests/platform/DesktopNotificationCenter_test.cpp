/*
 * Tests the D-Bus notification centre against a fake notifications server that each test starts on
 * a private bus: what a Notify call carries, replacing by request identifier, escaping for a
 * server that reads markup, how ActionInvoked and NotificationClosed signals reach the delegate,
 * and the answers when there is no server or no bus at all. The fixture starts the bus in SetUp,
 * gives the centre a recording delegate, and stops the bus in TearDown. Every add reports through
 * a callback that runs later, so the tests spin the event loop until it has run.
 */
#include "WexloBar/platform/DesktopNotificationCenter.h"

#include "tests/support/DesktopNotificationTestFixture.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Keeps every response in arrival order, so tests can count them and read the last one.
struct RecordingDelegate final : NotificationDelegate
{
    void didReceive(const NotificationResponse &response) override { responses.append(response); }
    QList<NotificationResponse> responses;
};

// The title, body and incidentURL are all derived from the identifier: "a" gives "a title", "a
// body" and a URL ending in "/a". This lets a test tell which request a server call or a response
// came from.
NotificationRequest request(const QString &identifier, const QString &category = {})
{
    NotificationRequest r;
    r.identifier = identifier;
    r.title = identifier + QStringLiteral(" title");
    r.body = identifier + QStringLiteral(" body");
    r.categoryIdentifier = category;
    r.userInfo.insert(QStringLiteral("incidentURL"), QStringLiteral("https://status.example.com/") + identifier);
    return r;
}

class DesktopNotificationCenterTest : public IsolatedTest, protected NotificationBusMixin
{
protected:
    void SetUp() override
    {
        IsolatedTest::SetUp();
        // The ASSERT ends the test before a delegate is set if the bus cannot start.
        ASSERT_TRUE(startNotificationBus());
        center->setDelegate(&delegate);
    }

    void TearDown() override
    {
        // The bus is stopped before the base class tears down.
        stopNotificationBus();
        IsolatedTest::TearDown();
    }

    // Adds and waits for the completion; returns its error.
    std::optional<QString> addAndWait(const NotificationRequest &r)
    {
        // The callback never runs inside add(), so the event loop is spun until done flips. If the
        // wait times out, EXPECT fails and nullopt comes back.
        bool done = false;
        std::optional<QString> result;
        center->add(r, [&](std::optional<QString> error) {
            result = error;
            done = true;
        });
        EXPECT_TRUE(waitUntil([&] { return done; }));
        return result;
    }

    // A signal from the server that must arrive; everything sent before it has been seen then.
    void syncWithServer()
    {
        // A notification with the identifier "sync" must already have been added, or the
        // dereference fails. Signals from one sender arrive in order, so once the sync action
        // reaches the delegate, any earlier signal the centre accepted is already in responses.
        // The sync response itself is then removed.
        const auto before = delegate.responses.size();
        const uint id = *center->serverId(QStringLiteral("sync"));
        server->emitActionInvoked(id, QStringLiteral("sync"));
        ASSERT_TRUE(waitUntil([&] { return delegate.responses.size() > before; }));
        ASSERT_EQ(delegate.responses.last().actionIdentifier, QStringLiteral("sync"));
        delegate.responses.removeLast();
    }

    RecordingDelegate delegate;
};

TEST_F(DesktopNotificationCenterTest, NotifyCarriesTextsCategoryActionsAndSound)
{
    // The actions go as a flat list of key and label pairs. The default pair comes first, then the
    // pair from the category.
    center->setCategories({{QStringLiteral("ALERT"), {{QStringLiteral("OPEN"), QStringLiteral("Open It")}}}});
    EXPECT_EQ(addAndWait(request(QStringLiteral("a"), QStringLiteral("ALERT"))), std::nullopt);

    ASSERT_EQ(server->calls().size(), 1);
    const auto &call = server->calls().first();
    EXPECT_EQ(call.appName, QStringLiteral("WexloBar"));
    // replacesId 0 asks the server for a new notification, and an expireTimeout of -1 leaves the
    // timeout to the server.
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_EQ(call.summary, QStringLiteral("a title"));
    EXPECT_EQ(call.body, QStringLiteral("a body"));
    EXPECT_EQ(call.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("OPEN"), QStringLiteral("Open It")}));
    EXPECT_EQ(call.hints.value(QStringLiteral("sound-name")).toString(), QStringLiteral("message-new-instant"));
    EXPECT_EQ(call.expireTimeout, -1);
    // The centre keeps the id the server returned under the request identifier. That id is used
    // for later replaces and to map signals back to requests.
    EXPECT_EQ(center->serverId(QStringLiteral("a")), call.returnedId);
}

TEST_F(DesktopNotificationCenterTest, BodyIsEscapedOnlyForAServerThatReadsMarkup)
{
    // A name from outside in the body: shown as typed on both kinds of server.
    auto named = request(QStringLiteral("a"));
    named.body = QStringLiteral("R&D <b>Cloud</b> has been added to WexloBar.");
    addAndWait(named);
    ASSERT_EQ(server->calls().size(), 1);
    // The fake server starts without the body-markup capability, so the body goes out exactly as
    // typed.
    EXPECT_EQ(server->calls().last().body, named.body);
    EXPECT_EQ(server->calls().last().summary, QStringLiteral("a title"));

    // A server that reads markup (the centre asks before its first add).
    server->setCapabilities({QStringLiteral("actions"), QStringLiteral("body"), QStringLiteral("body-markup")});
    // A second centre on a connection of its own, because the capabilities are read before a
    // centre's first add, and the fixture's centre has already read them.
    DesktopNotificationCenter fresh(bus->connect(QStringLiteral("app2")));
    bool done = false;
    fresh.add(named, [&](std::optional<QString>) { done = true; });
    ASSERT_TRUE(waitUntil([&] { return done; }));
    ASSERT_EQ(server->calls().size(), 2);
    // &, < and > become entities, so a server that reads markup shows the literal text and not
    // bold.
    EXPECT_EQ(server->calls().last().body, QStringLiteral("R&amp;D &lt;b&gt;Cloud&lt;/b&gt; has been added to WexloBar."));
}

TEST_F(DesktopNotificationCenterTest, CategoriesAreReplacedAndUnknownCategoryGivesOnlyTheDefaultAction)
{
    center->setCategories({{QStringLiteral("OLD"), {{QStringLiteral("X"), QStringLiteral("X")}}}});
    // The second call replaces the whole set, so OLD is gone and a request naming it gets only the
    // default pair.
    center->setCategories({{QStringLiteral("NEW"), {}}});
    addAndWait(request(QStringLiteral("a"), QStringLiteral("OLD")));
    auto silent = request(QStringLiteral("b"));
    silent.sound = false;
    addAndWait(silent);

    ASSERT_EQ(server->calls().size(), 2);
    EXPECT_EQ(server->calls()[0].actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open")}));
    // With sound off, the hint is left out altogether rather than sent empty.
    EXPECT_FALSE(server->calls()[1].hints.contains(QStringLiteral("sound-name")));
}

TEST_F(DesktopNotificationCenterTest, SameIdentifierReplacesOtherIdentifierAdds)
{
    addAndWait(request(QStringLiteral("svc-major_outage")));
    addAndWait(request(QStringLiteral("svc-major_outage")));
    addAndWait(request(QStringLiteral("svc-partial_outage")));

    ASSERT_EQ(server->calls().size(), 3);
    const uint first = server->calls()[0].returnedId;
    // The second add for the same identifier sends the first returned id as replacesId, and the
    // server hands that id back. Only the other identifier makes a second shown notification.
    EXPECT_EQ(server->calls()[1].replacesId, first);
    EXPECT_EQ(server->calls()[1].returnedId, first);
    EXPECT_EQ(server->calls()[2].replacesId, 0u);
    EXPECT_EQ(server->shownIds().size(), 2);
}

TEST_F(DesktopNotificationCenterTest, AddsInQuickSuccessionStillReplace)
{
    int completed = 0;
    // Three adds are issued without waiting between them. The test requires the third Notify to
    // carry the first call's returned id, so a later add cannot go out as new while the first
    // reply is still pending.
    for (int i = 0; i < 3; ++i)
        center->add(request(QStringLiteral("same")), [&](std::optional<QString> error) {
            EXPECT_EQ(error, std::nullopt);
            ++completed;
        });
    ASSERT_TRUE(waitUntil([&] { return completed == 3; }));
    ASSERT_EQ(server->calls().size(), 3);
    EXPECT_EQ(server->shownIds().size(), 1);
    EXPECT_EQ(server->calls()[2].replacesId, server->calls()[0].returnedId);
}

TEST_F(DesktopNotificationCenterTest, ClosedNotificationIsForgotten)
{
    addAndWait(request(QStringLiteral("a")));
    const uint id = server->calls()[0].returnedId;
    // NotificationClosed arrives asynchronously, so the test waits for the mapping to disappear.
    server->emitNotificationClosed(id);
    ASSERT_TRUE(waitUntil([&] { return !center->serverId(QStringLiteral("a")); }));

    addAndWait(request(QStringLiteral("a")));
    // Once the mapping is dropped, the same identifier starts a new notification with replacesId
    // 0.
    EXPECT_EQ(server->calls()[1].replacesId, 0u);
    // A click on the closed one's id means nothing any more.
    addAndWait(request(QStringLiteral("sync")));
    // The closed id no longer maps to any request, so this click must give no response. The sync
    // call that follows proves the signal was delivered.
    server->emitActionInvoked(id, QStringLiteral("default"));
    syncWithServer();
    EXPECT_TRUE(delegate.responses.isEmpty());
}

TEST_F(DesktopNotificationCenterTest, ActionInvokedBecomesTheResponse)
{
    addAndWait(request(QStringLiteral("a"), QStringLiteral("ALERT")));
    server->emitActionInvoked(server->calls()[0].returnedId, QStringLiteral("OPEN_STATUS_PAGE"));
    ASSERT_TRUE(waitUntil([&] { return delegate.responses.size() == 1; }));
    const NotificationResponse &response = delegate.responses.first();
    EXPECT_EQ(response.requestIdentifier, QStringLiteral("a"));
    EXPECT_EQ(response.actionIdentifier, QStringLiteral("OPEN_STATUS_PAGE"));
    EXPECT_EQ(response.userInfo.value(QStringLiteral("incidentURL")).toString(), QStringLiteral("https://status.example.com/a"));
}

TEST_F(DesktopNotificationCenterTest, OtherApplicationsIdsAndImpostorSignalsAreIgnored)
{
    addAndWait(request(QStringLiteral("mine")));
    addAndWait(request(QStringLiteral("sync")));
    const uint mine = *center->serverId(QStringLiteral("mine"));

    // Another client's notification on the same server.
    QDBusConnection other = bus->connect(QStringLiteral("other"));
    // A Notify sent straight from another connection, as another client would send it. Its id is
    // unknown to the centre, so its click must be dropped.
    QDBusMessage notify = QDBusMessage::createMethodCall(DesktopNotificationCenter::serviceName, DesktopNotificationCenter::objectPath,
                                                         DesktopNotificationCenter::interfaceName, QStringLiteral("Notify"));
    notify << QStringLiteral("Other") << 0u << QString() << QStringLiteral("t") << QStringLiteral("b") << QStringList{}
           << QVariantMap{} << qint32(-1);
    QDBusPendingCall pending = other.asyncCall(notify);
    ASSERT_TRUE(waitUntil([&] { return pending.isFinished(); }));
    const uint theirs = server->calls().last().returnedId;
    server->emitActionInvoked(theirs, QStringLiteral("default"));

    // A client that does not own the server's name sends the signal for our id.
    QDBusMessage forged = QDBusMessage::createSignal(DesktopNotificationCenter::objectPath, DesktopNotificationCenter::interfaceName,
                                                     QStringLiteral("ActionInvoked"));
    // The path, interface and id all match, so only the sender, which is not the owner of the
    // notifications name, sets this signal apart.
    forged << mine << QStringLiteral("default");
    other.send(forged);
    // A blocking round trip on the same connection: when the reply comes back, the bus has already
    // routed the forged signal, ahead of the sync signal that follows.
    other.interface()->isServiceRegistered(QStringLiteral("org.freedesktop.DBus")); // the bus has taken the signal

    syncWithServer();
    // A further 50 ms gives any late delivery a chance to land before the check that nothing came
    // through.
    spinEventLoop(std::chrono::milliseconds(50));
    EXPECT_TRUE(delegate.responses.isEmpty());
}

TEST_F(DesktopNotificationCenterTest, AuthorisedWhileAServerAnswers)
{
    // The status follows whether the server answers. Once the server is gone, the request is
    // refused without an error, unlike with no bus.
    EXPECT_EQ(runTask(center->authorizationStatus()), NotificationAuthorization::authorized);
    server.reset();
    EXPECT_EQ(runTask(center->authorizationStatus()), NotificationAuthorization::denied);
    const NotificationAuthorizationResult result = runTask(center->requestAuthorization());
    EXPECT_FALSE(result.granted);
    EXPECT_EQ(result.error, std::nullopt);
}

TEST_F(DesktopNotificationCenterTest, NoServerGivesAnAddErrorAndNothingElse)
{
    server.reset();
    const std::optional<QString> error = addAndWait(request(QStringLiteral("a")));
    ASSERT_TRUE(error.has_value());
    EXPECT_FALSE(error->isEmpty());
    // A failed add records no server id, so a later add of "a" would not try to replace anything.
    EXPECT_EQ(center->serverId(QStringLiteral("a")), std::nullopt);
}

TEST(DesktopNotificationCenterWithoutBus, DeniedAndEveryAddCompletesWithAnError)
{
    // The socket path does not exist, so the connection never connects. The connection name lets
    // the test drop it at the end.
    DesktopNotificationCenter center(QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/wexlobar-bus"),
                                                                   QStringLiteral("wexlobar-test-nobus")));
    EXPECT_EQ(runTask(center.authorizationStatus()), NotificationAuthorization::denied);
    // With no bus at all, a request for authorisation returns an error rather than a quiet
    // refusal.
    EXPECT_TRUE(runTask(center.requestAuthorization()).error.has_value());

    int errors = 0;
    center.add(request(QStringLiteral("a")), [&](std::optional<QString> error) { errors += error ? 1 : 0; });
    center.add(request(QStringLiteral("b")), [&](std::optional<QString> error) { errors += error ? 1 : 0; });
    // Both failures are still pending when add() returns, so a caller's code after add() always
    // runs before its callback.
    EXPECT_EQ(errors, 0); // never inside add()
    EXPECT_TRUE(waitUntil([&] { return errors == 2; }));
    // Drops the named connection so that it does not outlive this test.
    QDBusConnection::disconnectFromBus(QStringLiteral("wexlobar-test-nobus"));
}

} // namespace
