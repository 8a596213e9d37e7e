#pragma once

#include "WexloBar/ui/MonitorObserver.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

// The review card's form and its submit rules: the chosen stars, the name and the comment,
// and the submission under way. The card owns one, so every appearance starts afresh.
//
// The name and the comment keep what the store can hold (TypedText): the card's fields show them
// back, so what is seen is what is sent.
//
// A submission needs a star and none under way; it sends the values as they were when it
// started (the fields stay editable meanwhile) through the monitor's review manager, and ends
// in the thanks state whatever the store answered.
class ReviewForm : public MonitorObserver
{
    Q_OBJECT
    QML_ELEMENT
    // 0 while no star is chosen.
    Q_PROPERTY(int rating READ rating WRITE setRating NOTIFY ratingChanged)
    Q_PROPERTY(QString comment READ comment WRITE setComment NOTIFY commentChanged)
    Q_PROPERTY(QString username READ username WRITE setUsername NOTIFY usernameChanged)
    Q_PROPERTY(bool submitting READ isSubmitting NOTIFY submittingChanged)
    Q_PROPERTY(bool submitted READ isSubmitted NOTIFY submittedChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)

public:
    explicit ReviewForm(QObject *parent = nullptr);

    int rating() const { return m_rating; }
    void setRating(int rating);
    QString comment() const { return m_comment; }
    void setComment(const QString &comment);
    QString username() const { return m_username; }
    void setUsername(const QString &username);
    bool isSubmitting() const { return m_submitting; }
    bool isSubmitted() const { return m_submitted; }
    bool canSubmit() const { return m_rating > 0 && !m_submitting; }

    // Does nothing without a star or while a submission runs.
    Q_INVOKABLE void submit();

signals:
    void ratingChanged();
    void commentChanged();
    void usernameChanged();
    void submittingChanged();
    void submittedChanged();
    void canSubmitChanged();

protected:
    void observe(StatusManager &) override {}
    void monitorReplaced() override {}

private:
    void setSubmitting(bool submitting);

    int m_rating = 0;
    QString m_comment;
    QString m_username;
    bool m_submitting = false;
    bool m_submitted = false;
};
