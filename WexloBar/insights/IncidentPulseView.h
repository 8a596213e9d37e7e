#pragma once

#include "WexloBar/insights/PulseResult.h"

#include <QSet>
#include <QString>

// The rules behind the Incident Pulse sheet.
namespace IncidentPulseView {

enum class StackBadge { none, personalized, stackAware };

// No badge without a stack; "Personalized" when the stack holds the service, else "Stack-aware".
StackBadge stackBadge(const QSet<QString> &myStack, const QString &serviceName);
QString stackBadgeText(StackBadge badge);

// The analysis as a text for a team chat, AI texts as they came (markdown included).
QString copyText(const QString &serviceName, const PulseResult &result);

} // namespace IncidentPulseView
