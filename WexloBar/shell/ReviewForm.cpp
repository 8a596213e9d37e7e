/*
 * Holds the review card's inputs and runs one submission at a time: setters publish only real
 * changes, and submit copies the current values into a task that calls the monitor's review
 * manager, then clears submitting and marks the form submitted if the form still exists.
 */
#include "WexloBar/shell/ReviewForm.h"

#include "WexloBar/platform/Tasks.h"
#include "WexloBar/shell/ReviewPromptManager.h"
#include "WexloBar/ui/TypedText.h"

#include <QPointer>

ReviewForm::ReviewForm(QObject *parent)
    : MonitorObserver(parent)
{
}

void ReviewForm::setRating(int rating)
{
    if (rating == m_rating)
        return;
    m_rating = rating;
    emit ratingChanged();
    // The rating decides canSubmit, so both notify; going from 0 to 3 stars turns canSubmit true.
    emit canSubmitChanged();
}

void ReviewForm::setComment(const QString &comment)
{
    if (TypedText::keep(m_comment, comment))
        emit commentChanged();
}

void ReviewForm::setUsername(const QString &username)
{
    if (TypedText::keep(m_username, username))
        emit usernameChanged();
}

void ReviewForm::setSubmitting(bool submitting)
{
    if (submitting == m_submitting)
        return;
    m_submitting = submitting;
    emit submittingChanged();
    emit canSubmitChanged();
}

void ReviewForm::submit()
{
    if (m_rating <= 0 || m_submitting)
        return;
    // Without a review manager under the monitor nothing is sent and submitting stays false.
    QPointer<ReviewPromptManager> reviews = ReviewPromptManager::of(monitor());
    if (!reviews)
        return;
    setSubmitting(true);
    // Guards the form's deletion before the task resumes.
    QPointer<ReviewForm> self(this);
    const int rating = m_rating;
    const QString comment = m_comment;
    const QString username = m_username;
    startTaskNow([self, reviews, rating, comment, username]() -> QCoro::Task<> {
        if (reviews)
            co_await reviews->submitReview(rating, comment, username);
        // The card may have been closed meanwhile, and its form with it.
        if (!self)
            co_return;
        self->setSubmitting(false);
        self->m_submitted = true;
        emit self->submittedChanged();
    });
}
