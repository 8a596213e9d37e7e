#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/shell/ReviewPromptManager.h"
#include "tests/support/TestEnvironment.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

class ReviewSheetPresenterTest : public IsolatedTest
{
};

// Views outside the shell reach the review card through the status manager, typed by the
// engine's interface alone.
TEST_F(ReviewSheetPresenterTest, TheStatusManagerHandsOutItsReviewPromptManager)
{
    StatusManager monitor(StatusManager::StartMode::noTasks);
    EXPECT_EQ(monitor.reviewManager(), nullptr);
    new QObject(&monitor); // other children are not it

    auto *manager = new ReviewPromptManager(&monitor);
    ReviewSheetPresenter *presenter = monitor.reviewManager();
    ASSERT_EQ(presenter, static_cast<ReviewSheetPresenter *>(manager));

    QSignalSpy published(manager, &ReviewPromptManager::showReviewSheetChanged);
    presenter->setShowReviewSheet(true);
    EXPECT_TRUE(manager->showReviewSheet());
    EXPECT_TRUE(presenter->showReviewSheet());
    EXPECT_EQ(published.count(), 1);
}

} // namespace
