#pragma once

#include "WexloBar/settings/WebhookChecklistModel.h"
#include "WexloBar/ui/MonitorObserver.h"

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <chrono>

// The webhook section: the address as typed (the draft, less what TypedText drops; the field
// shows it back) beside the saved one, the trigger filter's picker and checklist, and the test
// send with its outcome. The settings themselves are the status manager's; this keeps only the
// view's state. The address is a secret: it is never logged and goes into no usage event.
class WebhookSectionController : public MonitorObserver
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString draftURL READ draftURL WRITE setDraftURL NOTIFY draftURLChanged)
    Q_PROPERTY(bool hasSavedURL READ hasSavedURL NOTIFY savedURLChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    Q_PROPERTY(bool filterAll READ filterAll NOTIFY filterAllChanged)
    Q_PROPERTY(TestState testState READ testState NOTIFY testStateChanged)
    Q_PROPERTY(QString testMessage READ testMessage NOTIFY testStateChanged)
    Q_PROPERTY(WebhookChecklistModel *checklist READ checklist CONSTANT)

public:
    // Idle: nothing to show; Sending: a test is under way; Ok: the endpoint answered with
    // success; Error: the test failed, testMessage says why.
    enum TestState { Idle, Sending, Ok, Error };
    Q_ENUM(TestState)

    // How long a test's outcome shows.
    static constexpr std::chrono::milliseconds outcomeDuration{3000};

    explicit WebhookSectionController(QObject *parent = nullptr);

    QString draftURL() const { return m_draftURL; }
    void setDraftURL(const QString &draft);
    bool hasSavedURL() const;
    // The draft, trimmed of spaces and tabs, differs from the saved address.
    bool canSave() const;
    bool filterAll() const { return m_filterAll; }
    TestState testState() const { return m_testState; }
    QString testMessage() const { return m_testMessage; }
    WebhookChecklistModel *checklist() { return &m_checklist; }

    // At every appearance: the draft becomes the saved address (an unsaved edit is dropped) and
    // the picker shows "All services" exactly when the filter is empty.
    Q_INVOKABLE void reload();
    // "Save": the draft trimmed of spaces and tabs becomes the saved address (any text; the
    // empty text switches webhooks off), then "webhook_setup" is counted.
    Q_INVOKABLE void saveURL();
    // "Send test": counts "webhook_test" and posts the test document to the saved address (not
    // the draft). The outcome shows for `outcomeDuration`, unless a later test has started.
    Q_INVOKABLE void sendTest();
    // The picker, as the user chose: "All services" clears the filter; "Selected only" keeps it.
    Q_INVOKABLE void chooseFilterAll(bool all);
    // A checklist row: the name leaves the filter or joins it.
    Q_INVOKABLE void toggleFilter(const QString &name);

signals:
    void draftURLChanged();
    void savedURLChanged();
    void canSaveChanged();
    void filterAllChanged();
    void testStateChanged();

protected:
    void observe(StatusManager &monitor) override;
    void monitorReplaced() override;

private:
    void setFilterAll(bool all);
    void setTest(TestState state, QString message = {});
    void updateCanSave();
    void syncChecklist();

    QString m_draftURL;
    bool m_filterAll = true;
    bool m_canSave = false;
    TestState m_testState = Idle;
    QString m_testMessage;
    quint64 m_latestTest = 0;
    WebhookChecklistModel m_checklist;
};
