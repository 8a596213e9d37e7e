#pragma once

#include "WexloBar/engine/StatusMonitor.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <optional>

// What the popover frame and its banners read of the StatusManager, in forms QML can bind
// to: the version-check result taken apart, and the proxy state with its time text.
class MainPopoverModel : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *monitor READ monitorObject WRITE setMonitorObject NOTIFY monitorChanged)
    Q_PROPERTY(int updateKind READ updateKind NOTIFY updateStateChanged)
    Q_PROPERTY(QString updateDownloadURL READ updateDownloadURL NOTIFY updateStateChanged)
    Q_PROPERTY(QString updateNotes READ updateNotes NOTIFY updateStateChanged)
    Q_PROPERTY(bool showsProxyBanner READ showsProxyBanner NOTIFY proxyStateChanged)
    Q_PROPERTY(bool proxyIsStale READ proxyIsStale NOTIFY proxyStateChanged)
    Q_PROPERTY(QString lastDataTime READ lastDataTime NOTIFY proxyStateChanged)

public:
    enum UpdateKind { UpToDate, UpdateAvailable, UpdateRequired };
    Q_ENUM(UpdateKind)

    explicit MainPopoverModel(QObject *parent = nullptr);

    StatusManager *monitor() const { return m_monitor; }
    void setMonitor(StatusManager *monitor);
    // QML hands the manager over as a plain object.
    QObject *monitorObject() const { return m_monitor; }
    void setMonitorObject(QObject *monitor) { setMonitor(qobject_cast<StatusManager *>(monitor)); }

    int updateKind() const;
    QString updateDownloadURL() const;
    QString updateNotes() const;
    bool showsProxyBanner() const;
    bool proxyIsStale() const;
    QString lastDataTime() const;

    // The update banner's dismissal: an available update is set aside until the next version
    // check finds it again; any other state stays.
    Q_INVOKABLE void dismissUpdate();

    // "HH:mm" of the last successful refresh in the local time zone (only the time of day,
    // however old), or "unknown" before the first success.
    static QString lastDataTime(const std::optional<QDateTime> &lastSuccessfulRefresh);

signals:
    void monitorChanged();
    void updateStateChanged();
    void proxyStateChanged();

private:
    QPointer<StatusManager> m_monitor;
};
