#pragma once

#include "WexloBar/engine/ServiceModels.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

// One service row as the Monitor list shows it: the service's current values with what the
// row derives from them, and the row's own state (components open, report progress, copy
// confirmation, the report confirmation and the Incident Pulse sheet asked for). It is kept by
// service name outside the row's delegate, so it survives the delegate being scrolled out of
// the list and built again.
class ServiceRowState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Rows come from the Monitor list")

    Q_PROPERTY(QString name READ name NOTIFY serviceChanged)
    Q_PROPERTY(QString status READ status NOTIFY serviceChanged)
    Q_PROPERTY(QString message READ message NOTIFY serviceChanged)
    Q_PROPERTY(QString incidentURL READ incidentURL NOTIFY serviceChanged)
    Q_PROPERTY(QVariantList components READ components NOTIFY serviceChanged)
    Q_PROPERTY(bool hasComponents READ hasComponents NOTIFY serviceChanged)
    Q_PROPERTY(QString statusTone READ statusTone NOTIFY serviceChanged)
    Q_PROPERTY(bool isMajorOutage READ isMajorOutage NOTIFY serviceChanged)
    Q_PROPERTY(bool hasAffectedComponents READ hasAffectedComponents NOTIFY serviceChanged)
    Q_PROPERTY(bool showsReportControl READ showsReportControl NOTIFY serviceChanged)
    Q_PROPERTY(bool showsPulseButton READ showsPulseButton NOTIFY serviceChanged)
    Q_PROPERTY(QString lineHelpText READ lineHelpText NOTIFY serviceChanged)
    Q_PROPERTY(QString reportHelpText READ reportHelpText NOTIFY serviceChanged)
    Q_PROPERTY(QString reportMessage READ reportMessage NOTIFY serviceChanged)

    Q_PROPERTY(bool isExpanded READ isExpanded NOTIFY stateChanged)
    Q_PROPERTY(bool animatesExpansion READ animatesExpansion NOTIFY stateChanged)
    Q_PROPERTY(bool reported READ reported NOTIFY stateChanged)
    Q_PROPERTY(bool reporting READ reporting NOTIFY stateChanged)
    Q_PROPERTY(bool copied READ copied NOTIFY stateChanged)
    Q_PROPERTY(bool showConfirm READ showConfirm NOTIFY stateChanged)
    Q_PROPERTY(bool showPulse READ showPulse NOTIFY stateChanged)

public:
    static constexpr int copiedMs = 1500;

    explicit ServiceRowState(const ProxyService &service, QObject *parent = nullptr);

    const ProxyService &service() const { return m_service; }
    // Takes the service's new values; a status change to anything but a partial or major
    // outage closes the components at once.
    void setService(const ProxyService &service);
    // The row's copy action; the Monitor tab puts the incident link on the clipboard.
    void setCopyAction(std::function<void(const ProxyService &)> action) { m_copyAction = std::move(action); }

    QString name() const { return m_service.name; }
    QString status() const { return m_service.status; }
    QString message() const { return m_service.message; }
    QString incidentURL() const { return m_service.incidentURL; }
    QVariantList components() const;
    bool hasComponents() const { return m_service.components.has_value(); }
    ServiceStatus statusValue() const { return m_service.serviceStatus(); }
    QString statusTone() const;
    bool isMajorOutage() const { return statusValue() == ServiceStatus::majorOutage; }
    bool hasAffectedComponents() const;
    bool showsReportControl() const { return statusValue() == ServiceStatus::unknown; }
    bool showsPulseButton() const { return statusValue() != ServiceStatus::operational; }
    QString lineHelpText() const;
    QString reportHelpText() const;
    QString reportMessage() const;

    bool isExpanded() const { return m_isExpanded; }
    bool animatesExpansion() const { return m_animatesExpansion; }
    bool reported() const { return m_reported; }
    bool reporting() const { return m_reporting; }
    bool copied() const { return m_copied; }
    bool showConfirm() const { return m_showConfirm; }
    bool showPulse() const { return m_showPulse; }

    // The row came on screen: re-read whether this service was reported ("reportedServices").
    Q_INVOKABLE void refreshReported();
    // The line's tap: opens or closes the components when there are affected ones.
    Q_INVOKABLE void toggleExpanded();
    // The flag: counts the press and asks for the confirmation.
    Q_INVOKABLE void requestReport();
    Q_INVOKABLE void cancelReport();
    // The confirmed report: sends it and shows the checkmark when it was stored.
    Q_INVOKABLE void report();
    Q_INVOKABLE void openStatusPage();
    Q_INVOKABLE void copyLink();
    Q_INVOKABLE void openPulse();
    Q_INVOKABLE void closePulse();
    // The service left the list: its confirmation and sheet close.
    void retire();

signals:
    void serviceChanged();
    void stateChanged();

private:
    void setExpanded(bool expanded, bool animated);

    ProxyService m_service;
    std::function<void(const ProxyService &)> m_copyAction;
    bool m_isExpanded = false;
    bool m_animatesExpansion = false;
    bool m_reported = false;
    bool m_reporting = false;
    bool m_copied = false;
    bool m_showConfirm = false;
    bool m_showPulse = false;
};
