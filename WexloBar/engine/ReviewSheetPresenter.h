#pragma once

#include <QtPlugin>

// The review card as the status manager's other users see it: a flag that shows the card
// while it is true. The shell's review-prompt manager implements it and lives as a direct child
// of the status manager (StatusManager::reviewManager() finds it); views outside the shell
// reach the card through this, never through the shell itself.
class ReviewSheetPresenter
{
public:
    virtual ~ReviewSheetPresenter() = default;

    virtual bool showReviewSheet() const = 0;
    // Publishes on every assignment.
    virtual void setShowReviewSheet(bool show) = 0;
};

#define ReviewSheetPresenter_iid "app.wexlobar.ReviewSheetPresenter"
Q_DECLARE_INTERFACE(ReviewSheetPresenter, ReviewSheetPresenter_iid)
