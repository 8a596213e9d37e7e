#pragma once

#include "WexloBar/platform/store/DocumentStore.h"

#include <QString>

#include <optional>

// One of the user's custom-service requests as the Settings tab lists it.
struct CustomRequest
{
    QString id; // the document's id in "user_requests"
    QString serviceName;
    QString status; // as stored; "pending" when the field is missing or not a text

    // The request a stored document holds; none for a document without a text "serviceName".
    static std::optional<CustomRequest> fromDocument(const DocumentSnapshot &document);

    bool operator==(const CustomRequest &) const = default;
};
