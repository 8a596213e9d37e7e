#pragma once

#include <QString>

// A custom-service request as the document store keeps it: written by the Settings tab's
// submitter, read back by the status manager for the requests the maker has accepted.
namespace ServiceRequestRecord {
inline const QString collection = QStringLiteral("user_requests");
inline const QString serviceNameField = QStringLiteral("serviceName");
inline const QString statusPageURLField = QStringLiteral("statusPageURL");
inline const QString requestedAtField = QStringLiteral("requestedAt");
inline const QString deviceIdField = QStringLiteral("deviceID");
inline const QString statusField = QStringLiteral("status");
// The status of a new request, and of one the maker has added to the feed.
inline const QString pendingStatus = QStringLiteral("pending");
inline const QString addedStatus = QStringLiteral("added");
// The status of a request the maker has turned down.
inline const QString rejectedStatus = QStringLiteral("rejected");
} // namespace ServiceRequestRecord
