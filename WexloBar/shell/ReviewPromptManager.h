#pragma once

#include "WexloBar/engine/ReviewSheetPresenter.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <QCoroTask>

#include <chrono>

class StatusManager;

// Decides when the popover asks for a review, keeps the flag that shows the review card and
// sends the review. One per process, a child of the status manager (made beside it by the
// application delegate), which hands it to the other views as their ReviewSheetPresenter.
//
// The card is raised at most once every 30 days, 0.8 s after an opening of the popover, and
// never again once a review was submitted (whether or not the store took it).
class ReviewPromptManager : public QObject, public ReviewSheetPresenter
{
    Q_OBJECT
    Q_INTERFACES(ReviewSheetPresenter)
    QML_ELEMENT
    QML_UNCREATABLE("The status manager has one ReviewPromptManager.")
    Q_PROPERTY(bool showReviewSheet READ showReviewSheet WRITE setShowReviewSheet NOTIFY showReviewSheetChanged)

public:
    static inline const QString promptShownAtKey = QStringLiteral("reviewPromptShownAt");
    static inline const QString submittedAtKey = QStringLiteral("reviewSubmittedAt");
    static inline const QString reviewsCollection = QStringLiteral("reviews");
    static constexpr std::chrono::milliseconds promptDelay{800};
    static constexpr std::chrono::seconds promptInterval{2592000};

    explicit ReviewPromptManager(QObject *parent = nullptr);

    // The status manager's own (its child), or nullptr.
    static ReviewPromptManager *of(const StatusManager *monitor);

    bool showReviewSheet() const override { return m_showReviewSheet; }
    // Publishes on every assignment. The Settings tab raises it directly, whatever the prompt
    // would decide.
    void setShowReviewSheet(bool show) override;

    // No review submitted (any value under "reviewSubmittedAt" counts) and the card last
    // raised by the prompt 30 days ago or more, or never.
    bool shouldPrompt() const;
    // At an opening of the popover: when the prompt is due, 0.8 s later (on the boot-time
    // clock) stamps "reviewPromptShownAt" and raises the card, open popover or not.
    void promptIfEligible();
    // Adds one document to "reviews" and then, whatever the store answered, stamps
    // "reviewSubmittedAt". Never fails.
    QCoro::Task<> submitReview(int rating, QString comment, QString username);

signals:
    void showReviewSheetChanged();

private:
    bool m_showReviewSheet = false;
};
