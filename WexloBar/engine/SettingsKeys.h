#pragma once

#include <QString>

// The status manager's own user-defaults keys, spelled exactly as stored. Keys of other
// record keepers are constants of their owners.
namespace SettingsKeys {
inline const QString refreshInterval = QStringLiteral("refreshInterval");
inline const QString notificationsEnabled = QStringLiteral("notificationsEnabled");
inline const QString launchAtLogin = QStringLiteral("launchAtLogin");
inline const QString webhookURL = QStringLiteral("webhookURL");
inline const QString webhookServiceFilter = QStringLiteral("webhookServiceFilter");
inline const QString myStack = QStringLiteral("myStack");
inline const QString disabledServiceNames = QStringLiteral("disabledServiceNames");
inline const QString serviceOrder = QStringLiteral("serviceOrder_v2");
inline const QString proxyDefaultsApplied = QStringLiteral("proxyDefaultsApplied");
inline const QString notifiedAddedRequests = QStringLiteral("notifiedAddedRequests");
} // namespace SettingsKeys
