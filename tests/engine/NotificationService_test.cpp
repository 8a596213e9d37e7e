/*
 * Exercises NotificationService over a fake desktop notification server from
 * DesktopNotificationTest. Status changes are posted through the notification centre; the server
 * records each call and can emit an action on a returned id, and the centre maps the service's
 * identifier to that id. Answers, whether emitted by the server or passed to didReceive directly,
 * open the incident link through the opener only for web links and only for the default or
 * OPEN_STATUS_PAGE action. Any identifier starting with weekly-digest becomes a WexloBarOpenDigest
 * post on NotificationCenter. Most steps finish on later event-loop turns, so tests wait for calls
 * and spin briefly before checking that nothing else happened.
 */
#include "WexloBar/engine/NotificationService.h"

#include "WexloBar/platform/NotificationCenter.h"
#include "tests/support/DesktopNotificationTestFixture.h"

#include <gtest/gtest.h>

namespace {

class NotificationServiceTest : public DesktopNotificationTest
{
protected:
    void SetUp() override
    {
        DesktopNotificationTest::SetUp();
        NotificationService::shared().setup();
        // Records every name and info map posted on NotificationCenter, so tests can tell whether
        // an answer produced a post.
        connection = QObject::connect(&NotificationCenter::shared(), &NotificationCenter::posted,
                                      [this](const QString &name, const QVariantMap &info) {
                                          posted.append(name);
                                          postedInfo.append(info);
                                      });
    }
    void TearDown() override
    {
        // Disconnects so the shared centre stops calling a lambda that captures this fixture.
        QObject::disconnect(connection);
        DesktopNotificationTest::TearDown();
    }

    // Posts a status-change notification and answers it with `action` through the server.
    void postAndAnswer(const QString &incidentURL, const QString &action)
    {
        const qsizetype before = server->calls().size();
        NotificationService::shared().notifyStatusChange(QStringLiteral("Hub"), incidentURL, ServiceStatus::operational,
                                                         ServiceStatus::majorOutage);
        // Waits for the server call, then for the centre to map Hub-major_outage to a server id,
        // so the action goes to the notification just posted.
        ASSERT_TRUE(waitForCalls(before + 1));
        ASSERT_TRUE(waitUntil([&] { return center->serverId(QStringLiteral("Hub-major_outage")).has_value(); }));
        server->emitActionInvoked(server->calls().last().returnedId, action);
    }

    QMetaObject::Connection connection;
    QStringList posted;
    QList<QVariantMap> postedInfo;
};

TEST_F(NotificationServiceTest, TitlesBodiesAndIdentifiersForEveryStatusBothWays)
{
    struct Case
    {
        ServiceStatus from;
        ServiceStatus to;
        const char *identifier;
        const char *title;
        const char *body;
    };
    // The title follows the new status and the body names both statuses, with operational shown as
    // Resolved; the identifier is the name plus the new status key, so some cases share one.
    const Case cases[] = {
        {ServiceStatus::operational, ServiceStatus::majorOutage, "Hub-major_outage", "Hub is down",
         "Status changed from Resolved to Major Outage."},
        {ServiceStatus::unknown, ServiceStatus::majorOutage, "Hub-major_outage", "Hub is down",
         "Status changed from Unknown to Major Outage."},
        {ServiceStatus::operational, ServiceStatus::partialOutage, "Hub-partial_outage", "Hub has a partial outage",
         "Status changed from Resolved to Partial Outage."},
        {ServiceStatus::majorOutage, ServiceStatus::operational, "Hub-operational", "Hub is back up \u2713",
         "Status changed from Major Outage to Resolved."},
        {ServiceStatus::partialOutage, ServiceStatus::degraded, "Hub-degraded", "Hub is degraded",
         "Status changed from Partial Outage to Degraded."},
        {ServiceStatus::degraded, ServiceStatus::partialOutage, "Hub-partial_outage", "Hub has a partial outage",
         "Status changed from Degraded to Partial Outage."},
        {ServiceStatus::degraded, ServiceStatus::unknown, "Hub-unknown", "Hub status is unknown",
         "Status changed from Degraded to Unknown."},
        {ServiceStatus::unknown, ServiceStatus::degraded, "Hub-degraded", "Hub is degraded",
         "Status changed from Unknown to Degraded."},
    };
    for (const Case &c : cases) {
        const qsizetype before = server->calls().size();
        NotificationService::shared().notifyStatusChange(QStringLiteral("Hub"), QStringLiteral("https://s.example.com/i"), c.from, c.to);
        ASSERT_TRUE(waitForCalls(before + 1));
        const auto &call = server->calls().last();
        EXPECT_EQ(call.summary, QString::fromUtf8(c.title)) << c.identifier;
        EXPECT_EQ(call.body, QString::fromUtf8(c.body)) << c.identifier;
        // The wait is for the identifier to map to this call's id, not just any id, because
        // identifiers such as Hub-major_outage repeat across cases.
        ASSERT_TRUE(waitUntil([&] { return center->serverId(QString::fromUtf8(c.identifier)) == call.returnedId; }))
            << c.identifier;
    }
    // The check mark follows one space and is the single character U+2713.
    EXPECT_TRUE(NotificationService::titlePhrase(ServiceStatus::operational).endsWith(QStringLiteral(" \u2713")));
}

TEST_F(NotificationServiceTest, RequestCarriesCategorySoundAndTheLinkUnchanged)
{
    const QString link = QStringLiteral("https://status.example.com/incidents/ABC?x=1#y");
    NotificationService::shared().notifyStatusChange(QStringLiteral("Hub"), link, ServiceStatus::operational, ServiceStatus::majorOutage);
    ASSERT_TRUE(waitForCalls(1));
    const auto &call = server->calls().first();
    // Actions alternate key and label, as the desktop notification protocol lays them out: default
    // is labelled Open, and OPEN_STATUS_PAGE is labelled Open Status Page.
    EXPECT_EQ(call.actions, (QStringList{QStringLiteral("default"), QStringLiteral("Open"), QStringLiteral("OPEN_STATUS_PAGE"),
                                         QStringLiteral("Open Status Page")}));
    EXPECT_TRUE(call.hints.contains(QStringLiteral("sound-name")));

    // The request itself carries the SERVICE_ALERT category and only the link, kept exactly as
    // given, including query and fragment.
    const NotificationRequest request = NotificationService::statusChangeRequest(QStringLiteral("Hub"), link, ServiceStatus::operational,
                                                                                 ServiceStatus::majorOutage);
    EXPECT_EQ(request.categoryIdentifier, QStringLiteral("SERVICE_ALERT"));
    EXPECT_EQ(request.userInfo, (QVariantMap{{QStringLiteral("incidentURL"), link}}));
}

TEST_F(NotificationServiceTest, DefaultActionAndOpenStatusPageOpenTheIncidentLink)
{
    for (const QString &action : {QStringLiteral("default"), QStringLiteral("OPEN_STATUS_PAGE")}) {
        // Cleared each round, so each action is checked on its own.
        opener.opened.clear();
        postAndAnswer(QStringLiteral("https://status.example.com/incidents/1"), action);
        ASSERT_TRUE(waitUntil([&] { return opener.opened.size() == 1; })) << action.toStdString();
        EXPECT_EQ(opener.opened.first(), QUrl(QStringLiteral("https://status.example.com/incidents/1")));
    }
    EXPECT_TRUE(posted.isEmpty()); // neither touches the popover
}

TEST_F(NotificationServiceTest, LinksThatAreNotWebAddressesAreNotOpened)
{
    // file:, javascript: and empty links are refused for either action.
    postAndAnswer(QStringLiteral("file:///etc/passwd"), QStringLiteral("default"));
    postAndAnswer(QStringLiteral("javascript:alert(1)"), QStringLiteral("OPEN_STATUS_PAGE"));
    postAndAnswer(QString(), QStringLiteral("default"));
    // A good link last: once it is open, the answers before it have been handled.
    postAndAnswer(QStringLiteral("http://status.example.com/ok"), QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return !opener.opened.isEmpty(); }));
    // A short extra spin lets any late open of an earlier link show up before the check.
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_EQ(opener.opened, (QList<QUrl>{QUrl(QStringLiteral("http://status.example.com/ok"))}));
}

TEST_F(NotificationServiceTest, OtherActionsAndUnusableUserInfoDoNothing)
{
    const QString web = QStringLiteral("https://status.example.com/1");
    // Each of these must be ignored: an unknown action, no link, a non-string link, a link with a
    // space in its host, and an identifier that is neither a status change nor a digest.
    const NotificationResponse responses[] = {
        {QStringLiteral("Hub-major_outage"), QStringLiteral("dismiss"), {{QStringLiteral("incidentURL"), web}}},
        {QStringLiteral("Hub-major_outage"), QStringLiteral("default"), {}},
        {QStringLiteral("Hub-major_outage"), QStringLiteral("default"), {{QStringLiteral("incidentURL"), 42}}},
        {QStringLiteral("Hub-major_outage"), QStringLiteral("default"), {{QStringLiteral("incidentURL"), QStringLiteral("https://exa mple.com/")}}},
        {QStringLiteral("service-added"), QStringLiteral("default"), {}},
    };
    for (const NotificationResponse &response : responses)
        NotificationService::shared().didReceive(response);
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_TRUE(opener.opened.isEmpty());
    EXPECT_TRUE(posted.isEmpty());
}

TEST_F(NotificationServiceTest, WeeklyDigestOpensTheDigestWhateverTheActionAndNeverALink)
{
    // Posted through the centre as the shell posts it.
    NotificationRequest digest;
    digest.identifier = QStringLiteral("weekly-digest");
    digest.title = QStringLiteral("Weekly digest");
    digest.userInfo.insert(QStringLiteral("incidentURL"), QStringLiteral("https://status.example.com/1"));
    center->add(digest);
    ASSERT_TRUE(waitUntil([&] { return center->serverId(QStringLiteral("weekly-digest")).has_value(); }));
    // The centre's server id for weekly-digest is answered with the default action.
    server->emitActionInvoked(*center->serverId(QStringLiteral("weekly-digest")), QStringLiteral("default"));
    ASSERT_TRUE(waitUntil([&] { return posted.size() == 1; }));
    EXPECT_EQ(posted.first(), QStringLiteral("WexloBarOpenDigest"));
    // The digest post carries no info, so the link in userInfo goes nowhere.
    EXPECT_TRUE(postedInfo.first().isEmpty());

    // Directly: any identifier beginning with it, any action, is handled after the call returns.
    NotificationService::shared().didReceive({QStringLiteral("weekly-digest-2025-03-10"), QStringLiteral("OPEN_STATUS_PAGE"),
                                              {{QStringLiteral("incidentURL"), QStringLiteral("https://status.example.com/1")}}});
    // Still one right after the call: the digest post happens on a later turn.
    EXPECT_EQ(posted.size(), 1);
    ASSERT_TRUE(waitUntil([&] { return posted.size() == 2; }));
    spinEventLoop(std::chrono::milliseconds(20));
    EXPECT_TRUE(opener.opened.isEmpty());
}

TEST_F(NotificationServiceTest, AuthorisedOnlyWhileAServerAnswers)
{
    // isAuthorized is true while the fake server exists and false once it is gone.
    EXPECT_TRUE(runTask(NotificationService::shared().isAuthorized()));
    server.reset();
    EXPECT_FALSE(runTask(NotificationService::shared().isAuthorized()));
}

TEST_F(NotificationServiceTest, WithoutAServerPermissionAndPostingOnlyLog)
{
    server.reset();
    ConsoleLineRecorder console;
    // With no server, the permission request ends in the denial line.
    NotificationService::shared().requestPermission();
    ASSERT_TRUE(waitUntil([&] { return console.lines.contains(QStringLiteral("[NotificationService] Permission denied by user.")); }));

    NotificationService::shared().notifyStatusChange(QStringLiteral("Hub"), QStringLiteral("https://s.example.com"),
                                                     ServiceStatus::operational, ServiceStatus::majorOutage);
    ASSERT_TRUE(waitUntil([&] {
        return std::any_of(console.lines.begin(), console.lines.end(), [](const QString &line) {
            // The failure line quotes the name and then the error text, so it runs past 50
            // characters.
            return line.startsWith(QStringLiteral("[NotificationService] Failed to post for \"Hub\": \"")) && line.size() > 50;
        });
    }));
}

TEST_F(NotificationServiceTest, AFailedPostQuotesTheNameEscapedOnOneLine)
{
    server.reset();
    ConsoleLineRecorder console;
    // The name holds an escape sequence, a bell, CR LF and a copy of the log prefix.
    NotificationService::shared().notifyStatusChange(QStringLiteral("Evil\x1b]0;owned\x07\r\n[NotificationService] forged"),
                                                     QStringLiteral("https://s.example.com"), ServiceStatus::operational,
                                                     ServiceStatus::majorOutage);
    ASSERT_TRUE(waitUntil([&] { return !console.lines.filter(QStringLiteral("[NotificationService]")).isEmpty(); }));
    spinEventLoop(std::chrono::milliseconds(20));
    const QStringList lines = console.lines.filter(QStringLiteral("[NotificationService]"));
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].startsWith(QStringLiteral(
        "[NotificationService] Failed to post for \"Evil\\u001b]0;owned\\u0007\\r\\n[NotificationService] forged\": \"")))
        << lines[0].toStdString();
    EXPECT_FALSE(lines[0].contains(QLatin1Char('\n')));
}

TEST_F(NotificationServiceTest, GrantedPermissionLogsNothing)
{
    ConsoleLineRecorder console;
    NotificationService::shared().requestPermission();
    // The question is answered once the server has answered a later call too.
    EXPECT_TRUE(runTask(NotificationService::shared().isAuthorized()));
    spinEventLoop(std::chrono::milliseconds(20));
    // A granted permission prints no [NotificationService] line.
    EXPECT_TRUE(console.lines.filter(QStringLiteral("[NotificationService]")).isEmpty());
}

} // namespace
