/*
 * Tests the alert card in two ways: WexloAlertView on its own, for its size, plain-text title,
 * close signal and in-bounds shadow; and AlertPopover as a launched AppDelegate drives it, with
 * stub startup services and a StatusManager in its noTasks start mode. The delegate tests fix the
 * lifecycle: one reused popover and one reused single-shot 5000 ms timer that restarts on each
 * alert. The timer's timeout clears the popover on a later event-loop turn, the card's dismissed
 * signal clears it at once, and opening the main popover hides the card while leaving the timer
 * running.
 */
#include "tests/support/QmlTestHarness.h"
#include "WexloBar/shell/AlertPopover.h"
#include "WexloBar/shell/AppDelegate.h"
#include "WexloBar/shell/PopoverWindow.h"

#include <QGuiApplication>
#include <QQuickView>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QWindow>

using namespace std::chrono_literals;

namespace {

class WexloAlertViewTest : public ViewTest
{
};

TEST_F(WexloAlertViewTest, ShowsTheNameUnchangedAndItsCloseButtonDismisses)
{
    // Leading and trailing spaces, tags and an ampersand must reach the title unchanged, showing
    // the name is neither trimmed nor parsed as rich text.
    const QString name = QStringLiteral("  GitHub <b>Actions</b> & Pages  ");
    QQuickItem *root = harness->loadView(QStringLiteral("WexloBar.Shell"), QStringLiteral("WexloAlertView"),
                                         {{QStringLiteral("serviceName"), name}});
    ASSERT_TRUE(root);
    // 280×68 is also the size the AlertPopover window is expected to have below.
    EXPECT_EQ(root->width(), 280);
    EXPECT_EQ(root->height(), 68);
    EXPECT_EQ(harness->text(QStringLiteral("title")), name + QStringLiteral(" is DOWN"));
    EXPECT_EQ(harness->property(QStringLiteral("title"), "textFormat").toInt(), int(Qt::PlainText));
    EXPECT_EQ(harness->text(QStringLiteral("subtitle")), QStringLiteral("Check the incident page for details."));

    QSignalSpy dismissed(root, SIGNAL(dismissed()));
    harness->click(QStringLiteral("closeButton"));
    EXPECT_EQ(dismissed.count(), 1);

    // The shadow stays inside the card's own bounds: the bottom rows are darker than the face.
    const QImage image = harness->grab();
    harness->saveSnapshot(QStringLiteral("WexloAlertView"));
    // Samples the face at mid-width 30 px down and the shadow on the grab's last row.
    const QColor face = image.pixelColor(140, 30);
    const QColor shadow = image.pixelColor(140, image.height() - 1);
    EXPECT_LT(shadow.lightness(), face.lightness());
}

// The alert card as the delegate runs it: replacement, the 5 s timer and the close button.
class AlertPopoverTest : public ViewTest
{
protected:
    // Every startup service is a no-op: sign-in completes at once with an empty first field and
    // the text "offline", and the install date is the current time.
    class NoServices final : public StartupServices
    {
    public:
        void configureHostedServices() override {}
        void disableDocumentStorePersistence() override {}
        QCoro::Task<SignInResult> ensureSignedIn() override { co_return SignInResult{std::nullopt, QStringLiteral("offline")}; }
        QCoro::Task<QDateTime> resolveInstallDate() override { co_return QDateTime::currentDateTimeUtc(); }
        void setupNotifications() override {}
        void requestNotificationPermission() override {}
        void deliverWeeklyDigest() override {}
    };

    void SetUp() override
    {
        ViewTest::SetUp();
        AppDelegate::Options options;
        options.services = &services;
        options.makeMonitor = [](QObject *parent) { return new StatusManager(StatusManager::StartMode::noTasks, parent); };
        delegate = std::make_unique<AppDelegate>(options);
        // Tests start after launch has finished.
        delegate->applicationDidFinishLaunching();
    }
    void TearDown() override
    {
        // Destroying the delegate first and flushing deferred deletes lets warnings raised during
        // teardown be collected below.
        delegate.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The offscreen platform has no tray and cannot raise windows; it says so.
        for (const QString &warning : harness->takeWarnings()) {
            // Any warning other than these two fails the test.
            if (!warning.contains(QLatin1String("systemTrayWindowChanged")) &&
                !warning.contains(QLatin1String("does not support raise()")))
                ADD_FAILURE() << qPrintable(warning);
        }
        ViewTest::TearDown();
    }

    static QList<QWindow *> alertWindows()
    {
        QList<QWindow *> windows;
        for (QWindow *window : QGuiApplication::allWindows()) {
            // Alert windows are found by title, so a count above one would show cards piling up.
            if (window->title() == QLatin1String("WexloBar Alert"))
                windows.append(window);
        }
        return windows;
    }
    // What the card shows once the event loop has turned.
    static QString cardTitle(AlertPopover *popover)
    {
        // Flushing events posted to the popover applies a pending name change before the title is
        // read; an absent title gives an empty string.
        QCoreApplication::sendPostedEvents(popover);
        QQuickItem *title = popover->window()->rootObject()->findChild<QQuickItem *>(QStringLiteral("title"));
        return title ? title->property("text").toString() : QString();
    }

    NoServices services;
    std::unique_ptr<AppDelegate> delegate;
};

TEST_F(AlertPopoverTest, ASecondAlertReplacesTheFirstAndGetsItsOwnFiveSeconds)
{
    delegate->showAlert(QStringLiteral("GitHub"));
    // QPointers become null if their objects are deleted, so the later equality checks prove the
    // popover and timer are reused, not recreated.
    QPointer<AlertPopover> first = delegate->alertPopover();
    QPointer<QTimer> firstTimer = delegate->alertDismissTimer();
    ASSERT_TRUE(first && firstTimer);
    EXPECT_TRUE(first->isShown());
    EXPECT_EQ(first->window()->size(), QSize(280, 68));
    // The card takes no focus and stays above other windows.
    EXPECT_TRUE(first->window()->flags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(first->window()->flags() & Qt::WindowStaysOnTopHint);
    EXPECT_EQ(cardTitle(first), QStringLiteral("GitHub is DOWN"));
    EXPECT_EQ(firstTimer->interval(), 5000);
    EXPECT_TRUE(firstTimer->isSingleShot() && firstTimer->isActive());

    // Two seconds on, the second alert takes the same card and a full 5 s of its own.
    QTest::qWait(2000);
    delegate->showAlert(QStringLiteral("Vercel"));
    AlertPopover *second = delegate->alertPopover();
    EXPECT_EQ(second, first.data());
    EXPECT_EQ(delegate->alertDismissTimer(), firstTimer.data());
    EXPECT_TRUE(second->isShown());
    EXPECT_EQ(cardTitle(second), QStringLiteral("Vercel is DOWN"));
    EXPECT_TRUE(delegate->alertDismissTimer()->isActive());
    EXPECT_GT(delegate->alertDismissTimer()->remainingTime(), 4500);

    // The timer's end hands the dismissal to the next turn of the event loop.
    QMetaObject::invokeMethod(delegate->alertDismissTimer(), "timeout");
    // The popover is still set right after timeout, which proves the clear is queued.
    EXPECT_EQ(delegate->alertPopover(), second);
    ASSERT_TRUE(waitUntil([&] { return delegate->alertPopover() == nullptr; }, 1s));
    EXPECT_FALSE(second->isShown());
}

TEST_F(AlertPopoverTest, ManyAlertsInARowLeaveOneWindowShowingTheLastName)
{
    // If each alert made its own card, 500 windows would remain after the deferred deletes instead
    // of one.
    for (int i = 0; i < 500; ++i)
        delegate->showAlert(QStringLiteral("Service %1").arg(i));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alertWindows().size(), 1);
    AlertPopover *card = delegate->alertPopover();
    ASSERT_TRUE(card);
    EXPECT_EQ(card->serviceName(), QStringLiteral("Service 499"));
    // value(0) gives null on an empty list instead of asserting.
    EXPECT_EQ(alertWindows().value(0), card->window());
    EXPECT_TRUE(card->isShown());
    EXPECT_EQ(cardTitle(card), QStringLiteral("Service 499 is DOWN"));
    EXPECT_TRUE(delegate->alertDismissTimer()->isActive());
    EXPECT_GT(delegate->alertDismissTimer()->remainingTime(), 4500);

    // The 5 s end clears the card once, then the next alert shows it again.
    QMetaObject::invokeMethod(delegate->alertDismissTimer(), "timeout");
    ASSERT_TRUE(waitUntil([&] { return delegate->alertPopover() == nullptr; }, 1s));
    EXPECT_FALSE(card->isShown());
    // After being cleared, the same popover object comes back for the next alert.
    delegate->showAlert(QStringLiteral("GitHub"));
    EXPECT_EQ(delegate->alertPopover(), card);
    EXPECT_TRUE(card->isShown());
    EXPECT_EQ(cardTitle(card), QStringLiteral("GitHub is DOWN"));

    // The close button ends it at once, and its timer with it.
    QMetaObject::invokeMethod(card->window()->rootObject(), "dismissed");
    EXPECT_EQ(delegate->alertPopover(), nullptr);
    EXPECT_FALSE(card->isShown());
    EXPECT_FALSE(delegate->alertDismissTimer()->isActive());
    // Closing hides the window but keeps it, so exactly one alert window still exists.
    EXPECT_EQ(alertWindows().size(), 1);
}

TEST_F(AlertPopoverTest, ADismissalTheTimerQueuedBeforeANewAlertLeavesTheNewOne)
{
    // The queued dismissal from this first alert's timeout is still pending when the second alert
    // arrives, and 50 ms later it must not have cleared the new card or stopped its timer.
    delegate->showAlert(QStringLiteral("GitHub"));
    // The 5 s end, and a new alert before the queued dismissal has run.
    QMetaObject::invokeMethod(delegate->alertDismissTimer(), "timeout");
    delegate->showAlert(QStringLiteral("Vercel"));
    QTest::qWait(50);
    ASSERT_TRUE(delegate->alertPopover());
    EXPECT_TRUE(delegate->alertPopover()->isShown());
    EXPECT_EQ(cardTitle(delegate->alertPopover()), QStringLiteral("Vercel is DOWN"));
    EXPECT_TRUE(delegate->alertDismissTimer()->isActive());
}

TEST_F(AlertPopoverTest, TheCloseButtonAndAClickOpeningThePopoverCloseTheCard)
{
    delegate->showAlert(QStringLiteral("Stripe"));
    QPointer<AlertPopover> card = delegate->alertPopover();
    ASSERT_TRUE(card);
    QMetaObject::invokeMethod(card->window()->rootObject(), "dismissed");
    EXPECT_EQ(delegate->alertPopover(), nullptr);
    EXPECT_FALSE(delegate->alertDismissTimer()->isActive());

    // Opening the main popover closes the card at once; its timer clears it later.
    delegate->showAlert(QStringLiteral("Slack"));
    card = delegate->alertPopover();
    // Opening the main popover hides the card at once, yet alertPopover stays set and its timer
    // keeps running until timeout clears it.
    delegate->togglePopover();
    EXPECT_TRUE(delegate->popover()->isShown());
    EXPECT_FALSE(card->isShown());
    EXPECT_EQ(delegate->alertPopover(), card.data());
    EXPECT_TRUE(delegate->alertDismissTimer()->isActive());

    // A second toggle closes the popover; the one right after a focus-loss close is dropped.
    delegate->togglePopover();
    EXPECT_FALSE(delegate->popover()->isShown());
    QQuickView *window = delegate->popover()->window();
    ASSERT_TRUE(window);
    // The main popover window is 380×500 and frameless.
    EXPECT_EQ(window->size(), QSize(380, 500));
    EXPECT_TRUE(window->flags() & Qt::FramelessWindowHint);
}

} // namespace
