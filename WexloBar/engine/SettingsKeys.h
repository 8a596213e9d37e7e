#pragma once

#include <QString>

// User-defaults keys, spelled exactly as stored.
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
inline const QString reportedServices = QStringLiteral("reportedServices");
inline const QString installedAt = QStringLiteral("installedAt");
inline const QString crashOnExceptions = QStringLiteral("NSApplicationCrashOnExceptions");
inline const QString firstLaunchDate = QStringLiteral("firstLaunchDate");
inline const QString lastServiceRequestDate = QStringLiteral("lastServiceRequestDate");
} // namespace SettingsKeys
