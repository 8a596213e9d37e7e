#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

// In-process notifications between subsystems ("WexloBarAlert", "WexloBarRestart", ...).
class NotificationCenter : public QObject
{
    Q_OBJECT
public:
    static inline const QString alertName = QStringLiteral("WexloBarAlert");
    static inline const QString restartName = QStringLiteral("WexloBarRestart");
    static inline const QString openDigestName = QStringLiteral("WexloBarOpenDigest");
    static inline const QString checkForUpdatesName = QStringLiteral("WexloBarCheckForUpdates");

    static NotificationCenter &shared();

    // Delivers synchronously to every observer, on the calling (GUI) thread.
    Q_INVOKABLE void post(const QString &name, const QVariantMap &userInfo = {});

signals:
    void posted(const QString &name, const QVariantMap &userInfo);
};
