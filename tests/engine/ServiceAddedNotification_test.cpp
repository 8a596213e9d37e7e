/*
 * Checks that notifyServiceAdded posts a desktop notification to the test notification server, and
 * that serviceAddedRequest builds the matching request. The request identifier is "serviceAdded-"
 * plus the service name. The center records the server's id under that identifier, so a later
 * notice for the same name replaces the earlier one instead of stacking.
 */
#include "WexloBar/engine/ServiceAddedNotification.h"

#include "tests/support/DesktopNotificationTestFixture.h"

#include <gtest/gtest.h>

namespace {

using ServiceAddedNotificationTest = DesktopNotificationTest;

TEST_F(ServiceAddedNotificationTest, PostsTheAddedNoticeUnderTheNameItsIdentifierCarries)
{
    notifyServiceAdded(QStringLiteral("My Service"));
    ASSERT_TRUE(waitForCalls(1));
    const NotificationTestServer::NotifyCall &call = server->calls().first();
    EXPECT_EQ(call.summary, QStringLiteral("Service Added"));
    EXPECT_EQ(call.body, QStringLiteral("My Service has been added to WexloBar."));
    EXPECT_EQ(call.replacesId, 0u);
    EXPECT_TRUE(call.hints.contains(QStringLiteral("sound-name")));
    // No category: nothing but the click on the notification itself.
    ASSERT_EQ(call.actions.size(), 2);
    EXPECT_EQ(call.actions.first(), NotificationResponse::defaultActionIdentifier);
    // The center records the server's returned id asynchronously, so the test waits for the
    // mapping.
    ASSERT_TRUE(waitUntil([&] { return center->serverId(QStringLiteral("serviceAdded-My Service")) == call.returnedId; }));

    const NotificationRequest request = serviceAddedRequest(QStringLiteral("My Service"));
    EXPECT_EQ(request.identifier, QStringLiteral("serviceAdded-My Service"));
    EXPECT_TRUE(request.categoryIdentifier.isEmpty());
    EXPECT_TRUE(request.userInfo.isEmpty());
}

TEST_F(ServiceAddedNotificationTest, ASecondNoticeForTheSameNameReplacesTheFirst)
{
    notifyServiceAdded(QStringLiteral("Foo"));
    notifyServiceAdded(QStringLiteral("Bar"));
    notifyServiceAdded(QStringLiteral("Foo"));
    ASSERT_TRUE(waitForCalls(3));
    const auto &calls = server->calls();
    EXPECT_EQ(calls[1].replacesId, 0u);
    // Bar is a new name and replaces nothing. The second Foo passes the first Foo's id, leaving
    // two notices shown.
    EXPECT_EQ(calls[2].replacesId, calls[0].returnedId);
    ASSERT_TRUE(waitUntil([&] { return server->shownIds().size() == 2; }));
}

} // namespace
