#include "WexloBar/settings/ServiceRequestSubmitter.h"

#include "WexloBar/platform/Clock.h"
#include "WexloBar/platform/store/DocumentStore.h"
#include "WexloBar/platform/HostedServices.h"
#include "WexloBar/platform/UserDefaults.h"

#include <QPointer>

ServiceRequestSubmitter::SubmitError::SubmitError(Code code)
    : m_code(code)
    , m_what(errorDescription().toUtf8())
{
}

QString ServiceRequestSubmitter::SubmitError::errorDescription() const
{
    switch (m_code) {
    case Code::dailyLimitReached:
        return QStringLiteral("You've already submitted a request today. Try again tomorrow.");
    case Code::emptyName:
        return QStringLiteral("Please enter a service name.");
    }
    return QString();
}

ServiceRequestSubmitter::ServiceRequestSubmitter(QObject *parent)
    : QObject(parent)
{
}

ServiceRequestSubmitter &ServiceRequestSubmitter::shared()
{
    static ServiceRequestSubmitter *instance = new ServiceRequestSubmitter; // kept for the whole run
    return *instance;
}

bool ServiceRequestSubmitter::hasSubmittedToday() const
{
    const std::optional<QDateTime> last = UserDefaults::standard().dateValue(lastRequestKey);
    if (!last || !last->isValid())
        return false;
    // Stored dates come back in UTC; the limit follows the local calendar day.
    return last->toLocalTime().date() == Clock::current().now().toLocalTime().date();
}

QCoro::Task<> ServiceRequestSubmitter::submit(QString serviceName, QString statusPageURL)
{
    // The limit comes first: on a day with a request an empty name is refused for the limit.
    // A write still under way counts too, or a sheet reopened meanwhile could file a second.
    if (m_submitting || hasSubmittedToday())
        throw SubmitError(SubmitError::Code::dailyLimitReached);
    if (serviceName.isEmpty())
        throw SubmitError(SubmitError::Code::emptyName);

    const std::optional<QString> userId = HostedServices::auth().currentUserId();
    const DocumentPath path = DocumentStore::newDocument(collection);
    FieldMap fields;
    fields.insert(ServiceRequestRecord::serviceNameField, FieldValue::text(serviceName));
    fields.insert(ServiceRequestRecord::statusPageURLField, FieldValue::text(statusPageURL));
    fields.insert(ServiceRequestRecord::requestedAtField, FieldValue::timestamp(Clock::current().now()));
    fields.insert(ServiceRequestRecord::deviceIdField, FieldValue::text(userId.value_or(QStringLiteral("unknown"))));
    fields.insert(ServiceRequestRecord::statusField, FieldValue::text(ServiceRequestRecord::pendingStatus));

    QPointer<ServiceRequestSubmitter> self(this);
    m_submitting = true;
    try {
        // The user sees the outcome at once and decides whether to send it again: never kept.
        auto write = HostedServices::documentStore().setData(path, fields, SetMode::replace, WriteDelivery::now);
        co_await write;
    } catch (...) {
        if (self)
            self->m_submitting = false;
        throw; // the store's error, unchanged; nothing is stamped
    }
    if (self)
        self->m_submitting = false;
    // The date is taken after the write; it is kept in the user defaults, not in this object.
    UserDefaults::standard().setDate(lastRequestKey, Clock::current().now());
}
