#pragma once

#include "WexloBar/engine/ReviewSheetPresenter.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

// Decides when the popover asks for a review and keeps the flag that shows the review card.
// One per process, a child of the status manager (made beside it by the application delegate),
// which hands it to the other views as their ReviewSheetPresenter.
class ReviewPromptManager : public QObject, public ReviewSheetPresenter
{
    Q_OBJECT
    Q_INTERFACES(ReviewSheetPresenter)
    QML_ELEMENT
    QML_UNCREATABLE("The status manager has one ReviewPromptManager.")
    Q_PROPERTY(bool showReviewSheet READ showReviewSheet WRITE setShowReviewSheet NOTIFY showReviewSheetChanged)

public:
    explicit ReviewPromptManager(QObject *parent = nullptr);

    bool showReviewSheet() const override { return m_showReviewSheet; }
    // Publishes on every assignment.
    void setShowReviewSheet(bool show) override;

signals:
    void showReviewSheetChanged();

private:
    bool m_showReviewSheet = false;
};
