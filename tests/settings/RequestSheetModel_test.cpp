/*
 * Tests RequestSheetModel, the form model for filing a service request, and how SettingsController
 * opens, closes and owns it. They cover submit validation, the stored document, the Idle →
 * Submitting → Sent or Error states, the 1200 ms delay before `submitted`, analytics counts, and
 * what happens when the sheet or the controller goes away during a write. The fixture's store can
 * refuse or hold writes and records queries, and its clock is advanced by hand, so every timing is
 * exact.
 */
#include "tests/settings/SettingsTestSupport.h"
#include "WexloBar/settings/RequestSheetModel.h"
#include "WexloBar/settings/ServiceRequestSubmitter.h"

#include <QSignalSpy>

using namespace std::chrono_literals;

namespace {

using State = RequestSheetModel::SubmitState;

class RequestSheetModelTest : public SettingsTest
{
protected:
    // Documents in the request collection, read straight from the fixture's store.
    QList<DocumentSnapshot> filed() { return storedCollection(ServiceRequestRecord::collection); }
    // Submission finishes asynchronously, so this polls for up to 5 s.
    bool waitForState(RequestSheetModel &model, State state)
    {
        return waitUntil([&] { return model.submitState() == state; }, 5s);
    }
};

TEST_F(RequestSheetModelTest, SubmitNeedsANameBeyondSpacesAndTabsAndNoSubmissionUnderWay)
{
    // canSubmit rejects an empty name or one of only spaces and tabs, but a lone line break counts
    // as text.
    struct Case
    {
        const char *what;
        QString name;
        bool can;
    };
    const Case cases[] = {
        {"empty", QString(), false},
        {"spaces and a tab", QStringLiteral(" \t "), false},
        {"a name", QStringLiteral("Datadog"), true},
        {"a line break counts as text", QStringLiteral("\n"), true},
    };
    for (const Case &c : cases) {
        RequestSheetModel model;
        model.setServiceName(c.name);
        model.setStatusPageURL(QStringLiteral("https://status.example.com"));
        EXPECT_EQ(model.canSubmit(), c.can) << c.what;
        if (!c.can) {
            // A refused submit stays Idle. The 50 ms spin afterwards lets any queued work run
            // before checking that nothing was written or counted.
            model.submit(); // refused: a stray call files nothing
            EXPECT_EQ(model.submitState(), State::Idle) << c.what;
        }
    }
    spinEventLoop(50ms);
    EXPECT_EQ(store->writeCalls, 0);
    EXPECT_EQ(taps(AnalyticsEvent::serviceRequest), 0);
}

TEST_F(RequestSheetModelTest, ASuccessfulRequestIsFiledTrimmedThenConfirmedFor1200ms)
{
    RequestSheetModel model;
    QSignalSpy submitted(&model, &RequestSheetModel::submitted);
    // A leading tab and trailing spaces are trimmed in the stored document only; the field keeps
    // them.
    model.setServiceName(QStringLiteral("\tDatadog  "));
    model.submit();
    // The state is Submitting as soon as submit returns. canSubmit stays false both while busy and
    // after Sent.
    EXPECT_EQ(model.submitState(), State::Submitting);
    EXPECT_FALSE(model.canSubmit());
    ASSERT_TRUE(waitForState(model, State::Sent));
    EXPECT_FALSE(model.canSubmit());
    EXPECT_EQ(model.serviceName(), QStringLiteral("\tDatadog  ")) << "the field keeps what was typed";

    const QList<DocumentSnapshot> documents = filed();
    ASSERT_EQ(documents.size(), 1);
    // The URL is stored empty because none was set. requestedAt comes from the test clock,
    // deviceID from the fixture's user, and status starts as "pending".
    EXPECT_EQ(documents.first().data,
              (FieldMap{{QStringLiteral("serviceName"), FieldValue::text(QStringLiteral("Datadog"))},
                        {QStringLiteral("statusPageURL"), FieldValue::text(QString())},
                        {QStringLiteral("requestedAt"), FieldValue::timestamp(clock->now())},
                        {QStringLiteral("deviceID"), FieldValue::text(user)},
                        {QStringLiteral("status"), FieldValue::text(QStringLiteral("pending"))}}));
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::serviceRequest, 1));

    // `submitted` fires exactly 1200 ms after Sent: nothing at 1199 ms, one signal after one more
    // millisecond.
    clock->advance(1199ms);
    EXPECT_EQ(submitted.count(), 0);
    clock->advance(1ms);
    EXPECT_EQ(submitted.count(), 1);
    EXPECT_FALSE(model.isBusy());
}

TEST_F(RequestSheetModelTest, EveryFailureEndsInErrorAndEveryAttemptCounts)
{
    // The store refuses: an error, and Submit is enabled again for another attempt.
    store->failWrites = true;
    RequestSheetModel first;
    first.setServiceName(QStringLiteral("Datadog"));
    first.submit();
    ASSERT_TRUE(waitForState(first, State::Error));
    // Error re-enables Submit, so the same model can try again.
    EXPECT_TRUE(first.canSubmit());
    EXPECT_TRUE(filed().isEmpty());
    EXPECT_FALSE(first.isBusy());

    // The next attempt files it (the store is back, and counts again).
    store->failWrites = false;
    first.submit();
    ASSERT_TRUE(waitForState(first, State::Sent));

    // The day's limit refuses the next one; the fields stay as typed.
    RequestSheetModel second;
    // This model's request is refused with Error, and the fields keep what was typed.
    second.setServiceName(QStringLiteral("PagerDuty"));
    second.setStatusPageURL(QStringLiteral("https://status.pagerduty.example"));
    second.submit();
    ASSERT_TRUE(waitForState(second, State::Error));
    EXPECT_EQ(second.serviceName(), QStringLiteral("PagerDuty"));
    EXPECT_EQ(second.statusPageURL(), QStringLiteral("https://status.pagerduty.example"));
    EXPECT_EQ(filed().size(), 1);
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::serviceRequest, 2));
    EXPECT_EQ(taps(AnalyticsEvent::serviceRequest), 2) << "the filed attempt and the refused one";
}

TEST_F(RequestSheetModelTest, CancelDuringAHeldWriteClosesAtOnceAndTheListReloads1200msAfterTheAnswer)
{
    SettingsController controller;
    controller.openRequestSheet();
    QPointer<RequestSheetModel> sheet = controller.requestSheet();
    ASSERT_TRUE(sheet);
    EXPECT_TRUE(waitForTaps(AnalyticsEvent::serviceRequestOpen, 1));

    // The write stays pending until releaseWrites, so the sheet can be closed mid-submission.
    store->holdWrites = true;
    sheet->setServiceName(QStringLiteral("Datadog"));
    sheet->submit();
    // The controller drops the sheet at once, but the QPointer shows the model survives until its
    // write answers.
    controller.closeRequestSheet();
    EXPECT_EQ(controller.requestSheet(), nullptr) << "the sheet closes at once";
    spinEventLoop(20ms);
    ASSERT_TRUE(sheet) << "its submission goes on";
    EXPECT_TRUE(store->queries.isEmpty());

    store->releaseWrites();
    ASSERT_TRUE(waitForState(*sheet, State::Sent));
    // The list reload comes 1200 ms after Sent, never before the answer.
    clock->advance(1199ms);
    EXPECT_TRUE(store->queries.isEmpty());
    clock->advance(1ms);
    EXPECT_EQ(store->queries.size(), 1) << "the list reloads";
    ASSERT_TRUE(waitUntil([&] { return controller.requests()->count() == 1; }, 5s));
    // The finished model is only freed once deferred deletes are processed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet.isNull()) << "the finished model goes";

    // Reopening gives a fresh model: empty name, Idle.
    controller.openRequestSheet();
    ASSERT_NE(controller.requestSheet(), nullptr);
    EXPECT_TRUE(controller.requestSheet()->serviceName().isEmpty());
    EXPECT_EQ(controller.requestSheet()->submitState(), State::Idle);
}

TEST_F(RequestSheetModelTest, ATabThatGoesDuringASubmissionTakesItsModelWithIt)
{
    auto controller = std::make_unique<SettingsController>();
    controller->openRequestSheet();
    QPointer<RequestSheetModel> sheet = controller->requestSheet();
    store->holdWrites = true;
    sheet->setServiceName(QStringLiteral("Datadog"));
    sheet->submit();
    // Destroying the controller destroys the model mid-write, yet the request is still filed and
    // no list reload is issued even 2 s later.
    controller.reset();
    EXPECT_TRUE(sheet.isNull());
    store->releaseWrites();
    ASSERT_TRUE(waitUntil([&] { return filed().size() == 1; }, 5s)) << "the request itself is still filed";
    clock->advance(2s);
    spinEventLoop(20ms);
    EXPECT_TRUE(store->queries.isEmpty());
}

} // namespace
