/*
 * Reads a stored request document into a CustomRequest, refusing documents with no data or no text
 * service name.
 */
#include "WexloBar/settings/CustomRequest.h"

#include "WexloBar/engine/ServiceRequestRecord.h"

std::optional<CustomRequest> CustomRequest::fromDocument(const DocumentSnapshot &document)
{
    if (document.data.isEmpty())
        return std::nullopt;
    const std::optional<FieldValue> name = document.field(ServiceRequestRecord::serviceNameField);
    const std::optional<QString> nameText = name ? name->textValue() : std::nullopt;
    if (!nameText)
        return std::nullopt;
    const std::optional<FieldValue> status = document.field(ServiceRequestRecord::statusField);
    const std::optional<QString> statusText = status ? status->textValue() : std::nullopt;
    // A missing or non-text status falls back to pendingStatus instead of dropping the request.
    return CustomRequest{document.documentId, *nameText, statusText.value_or(ServiceRequestRecord::pendingStatus)};
}
