#include "WexloBar/shell/ReviewPromptManager.h"

#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QPointer>
#include <QUuid>

#include <exception>

ReviewPromptManager::ReviewPromptManager(QObject *parent)
    : QObject(parent)
{
}

ReviewPromptManager *ReviewPromptManager::of(const StatusManager *monitor)
{
    return monitor ? monitor->findChild<ReviewPromptManager *>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

void ReviewPromptManager::setShowReviewSheet(bool show)
{
    m_showReviewSheet = show;
    emit showReviewSheetChanged();
}

bool ReviewPromptManager::shouldPrompt() const
{
    const UserDefaults &defaults = UserDefaults::standard();
    if (defaults.contains(submittedAtKey))
        return false;
    const std::optional<QDateTime> shownAt = defaults.dateValue(promptShownAtKey);
    return !shownAt || shownAt->msecsTo(Clock::current().now()) >= std::chrono::milliseconds(promptInterval).count();
}

void ReviewPromptManager::promptIfEligible()
{
    if (!shouldPrompt())
        return;
    QPointer<ReviewPromptManager> self(this);
    // Nothing cancels it: two openings within the delay both raise the same card.
    startTaskNow([self]() -> QCoro::Task<> {
        co_await Clock::current().sleepFor(promptDelay);
        if (!self)
            co_return;
        UserDefaults::standard().setDate(promptShownAtKey, Clock::current().now());
        self->setShowReviewSheet(true);
    });
}

QCoro::Task<> ReviewPromptManager::submitReview(int rating, QString comment, QString username)
{
    // Without a signed-in user each review carries a fresh random id.
    const std::optional<QString> userId = HostedServices::auth().currentUserId();
    const QString deviceId = userId && !userId->isEmpty() ? *userId : QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    FieldMap review;
    review.insert(QStringLiteral("deviceId"), FieldValue::text(deviceId));
    review.insert(QStringLiteral("rating"), FieldValue::integer(rating));
    review.insert(QStringLiteral("comment"), FieldValue::text(comment.trimmed()));
    review.insert(QStringLiteral("username"), FieldValue::text(username.trimmed()));
    review.insert(QStringLiteral("submittedAt"), FieldValue::serverTimestamp());
    review.insert(QStringLiteral("featured"), FieldValue::boolean(false));
    try {
        auto add = HostedServices::documentStore().addDocument(reviewsCollection, std::move(review), WriteDelivery::kept);
        co_await add;
    } catch (const std::exception &) {
        // A bookkeeping write: its failure is not the user's concern.
    }
    // Stamped whatever the store said; only the settings are touched, so a manager gone
    // meanwhile does not matter.
    UserDefaults::standard().setDate(submittedAtKey, Clock::current().now());
}
