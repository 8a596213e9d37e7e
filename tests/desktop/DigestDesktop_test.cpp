// The Digest tab on a real desktop (scripts/desktop-runner.sh): the application's own start-up
// against the local stand-in, which gives each device one digest a week, clicked with xdotool.
#include "tests/desktop/DesktopTestSupport.h"
#include "WexloBar/insights/WeeklyDigestManager.h"
#include "WexloBar/insights/WeeklyDigestView.h"
#include "WexloBar/shell/PopoverWindow.h"

#include <QClipboard>
#include <QQuickItem>
#include <QQuickView>

using namespace std::chrono_literals;

namespace {

// The notifications of the first refresh's outages closed first, so they cover nothing.
QString snapshot(const QString &name)
{
    runProgram(QStringLiteral("dunstctl"), {QStringLiteral("close-all")});
    spinEventLoop(std::chrono::milliseconds(100));
    return saveScreenshot(QStringLiteral("digest-") + name);
}

class DigestDesktopTest : public StandinDesktopTest
{
protected:
    QStringList standinOptions() const override { return {QStringLiteral("--weekly-digest-once")}; }

    void SetUp() override
    {
        StandinDesktopTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        // Signed in, so that the requests carry the device the stand-in counts.
        ASSERT_TRUE(waitUntil([&] { return delegate->monitor()->didStartAfterAuth(); }, 10s));
        ASSERT_TRUE(waitUntil([&] { return !delegate->statusItem()->geometry().isEmpty(); }, 10s)) << "the tray never showed the icon";
        ASSERT_TRUE(waitUntil([&] { return !delegate->monitor()->activeServices().isEmpty(); }, 15s)) << "no reply from the stand-in";
        spinEventLoop(500ms);
    }

    void openPopover()
    {
        clickAt(delegate->statusItem()->geometry().center());
        ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
        spinEventLoop(300ms);
    }
    // The digest the tab shows, once it shows one.
    std::optional<DigestResult> shownDigest()
    {
        if (!waitFor(QStringLiteral("digestScreen"), 10s))
            return std::nullopt;
        QQuickItem *view = find(QStringLiteral("weeklyDigestView"));
        auto *manager = view ? qobject_cast<WeeklyDigestManager *>(view->property("manager").value<QObject *>()) : nullptr;
        return manager ? manager->result() : std::nullopt;
    }
    // The stand-in's log lines of digest requests, e.g. "[standin] POST /api/weekly-digest 429".
    QStringList digestRequests()
    {
        return standin.outputLines().filter(QStringLiteral("/api/weekly-digest"));
    }
};

TEST_F(DigestDesktopTest, DigestShowsAfterItsLoaderCopiesForTheTeamAndComesBackTheSame)
{
    openPopover();
    click(waitFor(QStringLiteral("sidebarButton_digest")));
    ASSERT_NE(waitFor(QStringLiteral("digestLoader")), nullptr) << "no loader after choosing the Digest tab";
    spinEventLoop(200ms);
    snapshot(QStringLiteral("loading"));

    const std::optional<DigestResult> first = shownDigest();
    ASSERT_TRUE(first.has_value()) << "the Digest tab never showed a digest";
    EXPECT_TRUE(first->summary.contains(QStringLiteral("local stand-in")));
    EXPECT_EQ(find(QStringLiteral("digestLoader")), nullptr);
    ASSERT_NE(find(QStringLiteral("healthScoreBanner")), nullptr);
    // The page makes its rows as they come near its view: its end holds the top incidents.
    QQuickItem *page = find(QStringLiteral("digestScroller"));
    ASSERT_NE(page, nullptr);
    QMetaObject::invokeMethod(page, "positionViewAtEnd");
    ASSERT_NE(waitFor(QStringLiteral("topIncidentsCard")), nullptr);
    QMetaObject::invokeMethod(page, "positionViewAtBeginning");
    spinEventLoop(500ms); // the texts' fade-in
    snapshot(QStringLiteral("digest"));

    // Read back through the display, as the chat program it is pasted into would read it.
    QGuiApplication::clipboard()->setText(QStringLiteral("old"));
    ASSERT_EQ(clipboardText(), QStringLiteral("old")) << "xclip could not read the clipboard (scripts/install-deps.sh installs it)";
    click(waitFor(QStringLiteral("copyButton")));
    // The confirmation first: it lasts 2 s.
    QQuickItem *label = find(QStringLiteral("copyLabel"));
    ASSERT_NE(label, nullptr);
    EXPECT_TRUE(waitUntil([&] { return label->property("text").toString() == QStringLiteral("Copied!"); }, 1500ms));
    std::optional<QString> copied;
    EXPECT_TRUE(waitUntil([&] { return (copied = clipboardText()) && copied->startsWith(QStringLiteral("📊 WexloBar Weekly Reliability Digest\n")); }, 5s))
        << copied.value_or(QStringLiteral("<unreadable>")).toStdString();
    EXPECT_EQ(copied, WeeklyDigestView::copyText(*first));
    EXPECT_TRUE(copied.value_or(QString()).endsWith(QStringLiteral("\n---\nGenerated via WexloBar for Linux")));

    // Away to the Monitor tab and back: the stand-in refuses a second digest this week, and the
    // tab shows the one it received, to the millisecond of its generation.
    click(waitFor(QStringLiteral("sidebarButton_monitor")));
    ASSERT_TRUE(waitUntil([&] { return find(QStringLiteral("weeklyDigestView")) == nullptr; }, 5s));
    spinEventLoop(300ms);
    click(waitFor(QStringLiteral("sidebarButton_digest")));
    const std::optional<DigestResult> again = shownDigest();
    ASSERT_TRUE(again.has_value()) << "no digest on returning to the tab";
    EXPECT_EQ(*again, *first);
    spinEventLoop(500ms);
    snapshot(QStringLiteral("again"));
    ASSERT_TRUE(waitUntil([&] { return digestRequests().size() == 2; }, 5s)) << digestRequests().join('\n').toStdString();
    EXPECT_TRUE(digestRequests().at(0).endsWith(QStringLiteral(" 200")));
    EXPECT_TRUE(digestRequests().at(1).endsWith(QStringLiteral(" 429")));
}

TEST_F(DigestDesktopTest, TheWeeklyReminderOpensTheTabWithOneRequest)
{
    delegate->handleOpenDigest();
    ASSERT_TRUE(waitUntil([&] { return delegate->popover()->isShown(); }, 5s));
    const std::optional<DigestResult> digest = shownDigest();
    ASSERT_TRUE(digest.has_value()) << "the reminder's route did not show a digest";
    spinEventLoop(1s);
    EXPECT_EQ(digestRequests().size(), 1) << digestRequests().join('\n').toStdString();
}

} // namespace
