#pragma once

#include "WexloBar/engine/StatusMonitor.h"
#include "WexloBar/shell/StartupServices.h"

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QProcessEnvironment>
#include <QSystemTrayIcon>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

#include "WexloBar/shell/AlertPopover.h"
#include "WexloBar/shell/MenuBarIconView.h"
#include "WexloBar/shell/PopoverWindow.h"
#include "WexloBar/shell/UpdaterController.h"
#include "WexloBar/shell/WeeklyDigestReminder.h"

#include <QMenu>
#include <QMessageBox>
#include <QTimer>

class QQmlEngine;

// Runs the application: start-up in its order, the tray icon with its menu, the popover, the
// alert card, restart and update checks. Owns everything it makes for the life of the process.
class AppDelegate : public QObject
{
    Q_OBJECT
public:
    struct Options
    {
        StartupServices *services = nullptr; // not owned; must outlive the delegate
        // Makes the one StatusManager on first use; by default a real one that starts its tasks.
        std::function<StatusManager *(QObject *parent)> makeMonitor;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        // Runs first at launch, before anything reads the settings: removes what earlier
        // builds left there that slows every settings write (the feature modules know their
        // own keys).
        std::function<void()> tidySettings;
    };

    // The bookkeeping keys of the start-up: the first launch's date (the feature tips count
    // days from it) and a registered default, never written to the file.
    static inline const QString firstLaunchDateKey = QStringLiteral("firstLaunchDate");
    static inline const QString crashOnExceptionsKey = QStringLiteral("NSApplicationCrashOnExceptions");

    explicit AppDelegate(Options options, QObject *parent = nullptr);
    ~AppDelegate() override;

    // The start-up sequence; runs once, on the GUI thread, with the event loop running.
    void applicationDidFinishLaunching();

    // The one StatusManager, made on first use, with its review-prompt and feature-tip
    // managers as its children.
    StatusManager *monitor();
    bool hasMonitor() const { return m_monitor != nullptr; }

    // In-process notification and menu handlers.
    void handleRestartRequest();
    void checkForUpdates();
    void handleAlertTrigger(const QVariantMap &userInfo);
    void handleOpenDigest();
    void togglePopover();
    // Another start in this session handed over to this copy: the popover opens as a click on
    // the icon opens it, with the checks of such an opening, and an open one comes to the front.
    // Before the icon is there, it opens once start-up has made it.
    void handleReopen();
    void showAlert(const QString &serviceName);
    void dismissAlert();

    QSystemTrayIcon *statusItem() const { return m_statusItem; }
    QMenu *statusMenu() const { return m_statusMenu.get(); }
    PopoverWindow *popover() const { return m_popover; }
    AlertPopover *alertPopover() const { return m_alertPopover; }
    QTimer *alertDismissTimer() const { return m_alertDismissTimer; }
    MenuBarIconView *iconView() const { return m_iconView; }
    UpdaterController *updaterController() const { return m_updaterController; }
    // The answer to a check the user asked for that found no update: up to date, or the check
    // could not be made. Non-modal, so the tray stays usable; null when none is open.
    QMessageBox *updateCheckMessage() const { return m_updateCheckMessage; }
    WeeklyDigestReminder *weeklyDigestReminder() const { return m_weeklyDigestReminder; }
    QQmlEngine *viewEngine();

    // Where the alert card goes: under the icon, else where the icon was last clicked, else the
    // top right corner of the free area.
    QPoint alertPosition() const;

signals:
    // Start-up has run up to its last step.
    void launched();

private:
    QCoro::Task<> startAfterSignIn();
    // False when the application was moved and is about to end.
    bool promptMoveToApplications();
    void setupStatusItem();
    void setupPopover();
    void scheduleWeeklyDigestNotification();
    void observeNotifications();
    void handleTrayActivation(QSystemTrayIcon::ActivationReason reason);
    void rebuildStatusMenu();
    void showUpdateCheckMessage(const VersionCheckResult &result);
    void openPopover();
    // The opening by a click: the alert card closes, the popover shows and the checks run.
    void openPopoverAsClicked();
    void raiseApplication();
    std::optional<QRect> iconGeometry() const;

    Options m_options;
    QPointer<QSystemTrayIcon> m_statusItem;
    QPointer<PopoverWindow> m_popover;
    // The alert on screen, if any (cleared when it is dismissed), and the one card that shows
    // every alert, made on the first and kept for the run.
    QPointer<AlertPopover> m_alertPopover;
    AlertPopover *m_alertCard = nullptr;
    QPointer<QTimer> m_alertDismissTimer;
    // Counts alerts, so that a dismissal the timer queued before a newer alert leaves that one.
    quint64 m_alertSerial = 0;
    QPointer<MenuBarIconView> m_iconView;
    QPointer<UpdaterController> m_updaterController;
    QPointer<QMessageBox> m_updateCheckMessage;
    QPointer<WeeklyDigestReminder> m_weeklyDigestReminder;
    StatusManager *m_monitor = nullptr;
    std::unique_ptr<QMenu> m_statusMenu;
    QQmlEngine *m_viewEngine = nullptr;
    std::optional<QPoint> m_lastClickPosition;
    bool m_launched = false;
    bool m_reopenWhenLaunched = false;
};
