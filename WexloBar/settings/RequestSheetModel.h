#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

// One presentation of the custom-service request sheet: the two fields as typed, less what the
// store cannot hold (TypedText; the sheet's fields show them back), the state of the submission
// and the Submit rule. The Settings tab owns it, not the sheet, so a submission that outlives
// its sheet (closed with Cancel) still ends and still announces its success.
class RequestSheetModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("The Settings tab makes one for every presentation of the sheet.")
    Q_PROPERTY(QString serviceName READ serviceName WRITE setServiceName NOTIFY serviceNameChanged)
    Q_PROPERTY(QString statusPageURL READ statusPageURL WRITE setStatusPageURL NOTIFY statusPageURLChanged)
    Q_PROPERTY(SubmitState submitState READ submitState NOTIFY submitStateChanged)
    Q_PROPERTY(bool canSubmit READ canSubmit NOTIFY canSubmitChanged)

public:
    // Idle: nothing sent yet; Submitting: a request is under way; Sent: the last request was
    // accepted; Error: the last request failed.
    enum SubmitState { Idle, Submitting, Sent, Error };
    Q_ENUM(SubmitState)

    // How long "Request submitted — thanks!" shows before the sheet closes.
    static constexpr std::chrono::milliseconds sentConfirmation{1200};

    explicit RequestSheetModel(QObject *parent = nullptr);

    QString serviceName() const { return m_serviceName; }
    void setServiceName(const QString &name);
    QString statusPageURL() const { return m_statusPageURL; }
    void setStatusPageURL(const QString &url);
    SubmitState submitState() const { return m_submitState; }
    // A name that is not only spaces and tabs, and no submission under way or accepted.
    bool canSubmit() const;
    // True from Submit until the submission has ended (after the confirmation's wait, on success).
    bool isBusy() const { return m_busy; }

    // Counts "service_request" and files both fields, trimmed of spaces and tabs, through the
    // process-wide submitter; the fields keep what was typed. Every failure ends in Error; a
    // success shows Sent and, after `sentConfirmation` on the current clock, emits submitted().
    Q_INVOKABLE void submit();

signals:
    void serviceNameChanged();
    void statusPageURLChanged();
    void submitStateChanged();
    void canSubmitChanged();
    // The request was filed and its confirmation has been shown.
    void submitted();
    // The submission has ended, whatever its outcome.
    void settled();

private:
    void setSubmitState(SubmitState state);
    void updateCanSubmit();
    void settle();

    QString m_serviceName;
    QString m_statusPageURL;
    SubmitState m_submitState = Idle;
    bool m_canSubmit = false;
    bool m_busy = false;
};
