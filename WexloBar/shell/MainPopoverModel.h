#pragma once

#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/shell/FeatureTipManager.h"
#include "WexloBar/shell/ReviewPromptManager.h"
#include "WexloBar/ui/MonitorObserver.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the popover frame and its banners read of the StatusManager, in forms QML can bind
// to: the version-check result taken apart, the proxy state with its time text, and the
// status manager's review-prompt and feature-tip managers.
class MainPopoverModel : public MonitorObserver
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(int updateKind READ updateKind NOTIFY updateStateChanged)
    Q_PROPERTY(QString updateDownloadURL READ updateDownloadURL NOTIFY updateStateChanged)
    Q_PROPERTY(QString updateNotes READ updateNotes NOTIFY updateStateChanged)
    Q_PROPERTY(bool showsProxyBanner READ showsProxyBanner NOTIFY proxyStateChanged)
    Q_PROPERTY(bool proxyIsStale READ proxyIsStale NOTIFY proxyStateChanged)
    Q_PROPERTY(QString lastDataTime READ lastDataTime NOTIFY proxyStateChanged)
    // The monitor's managers (its children), or null while it has none.
    Q_PROPERTY(ReviewPromptManager *reviewManager READ reviewManager NOTIFY monitorChanged)
    Q_PROPERTY(FeatureTipManager *tipManager READ tipManager NOTIFY monitorChanged)

public:
    enum UpdateKind { UpToDate, UpdateAvailable, UpdateRequired };
    Q_ENUM(UpdateKind)

    explicit MainPopoverModel(QObject *parent = nullptr);

    int updateKind() const;
    QString updateDownloadURL() const;
    QString updateNotes() const;
    bool showsProxyBanner() const;
    bool proxyIsStale() const;
    QString lastDataTime() const;
    ReviewPromptManager *reviewManager() const;
    FeatureTipManager *tipManager() const;

    // The update banner's dismissal: an available update is set aside until the next version
    // check finds it again; any other state stays.
    Q_INVOKABLE void dismissUpdate();

    // "HH:mm" of the last successful refresh in the local time zone (only the time of day,
    // however old), or "unknown" before the first success.
    static QString lastDataTime(const std::optional<QDateTime> &lastSuccessfulRefresh);

signals:
    void updateStateChanged();
    void proxyStateChanged();

protected:
    void observe(StatusManager &monitor) override;
    void monitorReplaced() override;
};
