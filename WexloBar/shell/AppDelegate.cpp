/*
 * Drives the application's start-up in a fixed order and then routes tray clicks, menu actions and
 * in-process notifications to the popover, the alert card, the updater and the restarter.
 * applicationDidFinishLaunching runs the steps once; the sign-in coroutine runs beside them from
 * the next turn of the event loop. The status manager and the QML engine are made on first use by
 * monitor() and viewEngine(), so any step may ask for them. Alerts reuse one AlertPopover, and a
 * serial number keeps a stale timed dismissal from closing a newer alert.
 */
#include "WexloBar/shell/AppDelegate.h"

#include "WexloBar/engine/DiagnosticsLogger.h"
#include "WexloBar/platform/BuildSettings.h"
#include "WexloBar/platform/CrashReporter.h"
#include "WexloBar/platform/LogText.h"
#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/platform/Tasks.h"
#include "WexloBar/platform/UserDefaults.h"
#include "WexloBar/shell/AlertPopover.h"
#include "WexloBar/shell/AppRestarter.h"
#include "WexloBar/shell/FeatureTipManager.h"
#include "WexloBar/shell/ReviewPromptManager.h"
#include "WexloBar/shell/ApplicationMover.h"
#include "WexloBar/shell/MenuBarIconView.h"
#include "WexloBar/shell/PopoverPlacement.h"
#include "WexloBar/shell/PopoverWindow.h"
#include "WexloBar/shell/Relauncher.h"
#include "WexloBar/shell/StatusMenu.h"
#include "WexloBar/shell/UpdaterController.h"
#include "WexloBar/shell/WeeklyDigestReminder.h"
#include "WexloBar/ui/ViewEngine.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QDir>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>


AppDelegate::AppDelegate(Options options, QObject *parent)
    : QObject(parent)
    , m_options(std::move(options))
{
    // An empty factory is filled here, so monitor() always has one to call.
    if (!m_options.makeMonitor)
        m_options.makeMonitor = [](QObject *parent) { return new StatusManager(StatusManager::StartMode::startTasks, parent); };
}

// The message box, the alert card and the popover are deleted explicitly. The QPointer reads null
// once a closed message box has deleted itself, and deleting null does nothing. The tray icon is a
// child of this object and is deleted by QObject after this body; hiding it here takes it off the
// tray first.
AppDelegate::~AppDelegate()
{
    delete m_updateCheckMessage.data();
    delete m_alertCard;
    delete m_popover.data();
    if (m_statusItem)
        m_statusItem->hide();
}

StatusManager *AppDelegate::monitor()
{
    // Lazy: the first caller, whether a start-up step, the popover's initial properties or the
    // updater's callback, makes the manager with this object as its parent.
    if (!m_monitor) {
        m_monitor = m_options.makeMonitor(this);
        // The status manager owns both: they live exactly as long as it does.
        new ReviewPromptManager(m_monitor);
        new FeatureTipManager(m_monitor);
    }
    return m_monitor;
}

QQmlEngine *AppDelegate::viewEngine()
{
    // The engine is configured once, when it is made; the popover and the alert card share it.
    if (!m_viewEngine) {
        m_viewEngine = new QQmlEngine(this);
        ViewEngine::configure(*m_viewEngine);
    }
    return m_viewEngine;
}

void AppDelegate::applicationDidFinishLaunching()
{
    // A second call returns at once, so no step runs twice.
    if (m_launched)
        return;
    m_launched = true;

    // Runs before the defaults are registered and before any other step reads the settings.
    if (m_options.tidySettings)
        m_options.tidySettings();
    // 1. A registered default, never written to the file.
    UserDefaults::standard().registerDefaults({{crashOnExceptionsKey, true}});
    // 2–3. The hosted services, before any of their clients is used.
    m_options.services->configureHostedServices();
    m_options.services->disableDocumentStorePersistence();
    // 4. The updater, started at once.
    QPointer<AppDelegate> self(this);
    m_updaterController = new UpdaterController(
        [self]() -> StatusManager * { return self ? self->monitor() : nullptr; },
        [self] {
            if (self)
                self->raiseApplication();
        },
        [self] {
            if (self)
                self->openPopover();
        },
        this);
    // Connected before startUpdater, so a check that finishes during the start still reaches
    // showUpdateCheckMessage.
    connect(m_updaterController, &UpdaterController::checkFinished, this, &AppDelegate::showUpdateCheckMessage);
    m_updaterController->startUpdater();
    // 5. The sign-in task; it runs when the event loop next turns.
    startTask(this, [self]() -> QCoro::Task<> {
        if (self)
            co_await self->startAfterSignIn();
    });
    // 6. May run a modal dialog, and may end the process.
    if (!promptMoveToApplications())
        return;
    // 7–8.
    setupStatusItem();
    setupPopover();
    // 9–10.
    m_options.services->setupNotifications();
    m_options.services->requestNotificationPermission();
    // 11–12.
    scheduleWeeklyDigestNotification();
    observeNotifications();
    // A handleReopen that came before the icon and popover existed only set the flag; it is served
    // here, now that both exist.
    if (m_reopenWhenLaunched)
        handleReopen();
    emit launched();
}

QCoro::Task<> AppDelegate::startAfterSignIn()
{
    // The delegate may be destroyed while the coroutine is suspended, so the guard is checked
    // after each co_await. The services pointer is taken before the first wait, because Options
    // requires it to outlive the delegate.
    QPointer<AppDelegate> self(this);
    StartupServices *services = m_options.services;
    const SignInResult signIn = co_await services->ensureSignedIn();
    if (!self)
        co_return;
    // Without a user id the crash reporter gets no user or version, and start-up still goes on to
    // the install date.
    if (signIn.userId) {
        const QString &userId = *signIn.userId;
        qInfo().noquote() << "[auth] signed in:" << userId;
        CrashReporter::shared().log(QStringLiteral("Auth: signed in as ") + userId);
        CrashReporter::shared().setUserId(userId);
        CrashReporter::shared().setCustomValue(QStringLiteral("app_version"), QCoreApplication::applicationVersion());
    } else {
        qInfo().noquote() << "[auth] anonymous sign-in failed:" << LogText::quoted(signIn.error, LogText::errorLength);
    }

    const QDateTime installDate = co_await services->resolveInstallDate();
    if (!self)
        co_return;
    UserDefaults &defaults = UserDefaults::standard();
    const std::optional<QDateTime> stored = defaults.dateValue(firstLaunchDateKey);
    // The earliest date wins. A stored date three days after the install date is replaced by the
    // install date; a stored date before it stays.
    if (!stored || *stored > installDate)
        defaults.setDate(firstLaunchDateKey, installDate);

    CrashReporter::shared().log(QStringLiteral("startAfterAuth called"));
    // Called only after the sign-in attempt, whether it succeeded or failed, and after the
    // first-launch date is settled.
    monitor()->startAfterAuth();
}

bool AppDelegate::promptMoveToApplications()
{
    // Returning true means start-up goes on. That is the case when the copy already sits in an
    // applications folder, or when the platform or environment does not allow the prompt.
    const QString bundle = ApplicationMover::bundlePath(m_options.environment);
    const QString home = QDir::homePath();
    if (ApplicationMover::isInApplicationsFolder(bundle, home, ApplicationMover::systemApplicationsFolders(m_options.environment)))
        return true;
    if (!ApplicationMover::mayPrompt(QGuiApplication::platformName(), m_options.environment))
        return true;

    QMessageBox ask;
    ask.setIcon(QMessageBox::Information);
    ask.setWindowTitle(QStringLiteral("WexloBar"));
    ask.setText(QStringLiteral("Move WexloBar to Applications?"));
    ask.setInformativeText(QStringLiteral("WexloBar works best when run from your Applications folder. Move it there now?"));
    QPushButton *move = ask.addButton(QStringLiteral("Move to Applications"), QMessageBox::AcceptRole);
    ask.addButton(QStringLiteral("Not Now"), QMessageBox::RejectRole);
    ask.setDefaultButton(move);
    ask.setWindowFlag(Qt::WindowStaysOnTopHint);
    ask.exec();
    // "Not Now", or closing the box by its reject role, keeps the copy where it is.
    if (ask.clickedButton() != static_cast<QAbstractButton *>(move))
        return true;

    // The system folders belong to root: the move goes to the user's own.
    const QString destination = ApplicationMover::destinationFor(bundle, ApplicationMover::userApplicationsFolder(home));
    // An empty string means the move succeeded; any other text is the reason shown in the failure
    // box.
    QString error = ApplicationMover::moveReplacing(bundle, destination);
    if (error.isEmpty()) {
        // Only a started new copy ends this process. If the start fails, the failure box is shown,
        // this process keeps running and start-up goes on.
        if (Relauncher::startShell(ApplicationMover::relaunchArguments(destination))) {
            QCoreApplication::quit();
            return false;
        }
        error = QStringLiteral("The new copy couldn’t be started.");
    }
    QMessageBox failed;
    failed.setIcon(QMessageBox::Warning);
    failed.setWindowTitle(QStringLiteral("WexloBar"));
    failed.setText(QStringLiteral("Couldn't move WexloBar"));
    failed.setInformativeText(QStringLiteral("Drag WexloBar into your Applications folder manually.\n\n") + error);
    failed.exec();
    return true;
}

void AppDelegate::setupStatusItem()
{
    m_statusItem = new QSystemTrayIcon(this);
    m_statusItem->setToolTip(QStringLiteral("WexloBar"));
    m_iconView = new MenuBarIconView(monitor(), this);
    m_statusItem->setIcon(m_iconView->icon());
    // Later icon changes follow the view; the first icon is set by hand just above.
    connect(m_iconView, &MenuBarIconView::iconChanged, m_statusItem, &QSystemTrayIcon::setIcon);

    // The tray shows the menu on a right click (StatusNotifierItem hosts draw it from its
    // exported copy); its items are built anew each time it opens.
    m_statusMenu = std::make_unique<QMenu>();
    connect(m_statusMenu.get(), &QMenu::aboutToShow, this, &AppDelegate::rebuildStatusMenu);
    // Built once before it is attached, so the menu has items before its first aboutToShow.
    rebuildStatusMenu();
    m_statusItem->setContextMenu(m_statusMenu.get());
    connect(m_statusItem, &QSystemTrayIcon::activated, this, &AppDelegate::handleTrayActivation);
    m_statusItem->show();
    // WEXLOBAR_STILL_ICON holds the icon on its first frame: the baseline the idle-cost
    // benchmark compares the breathing icon against.
    if (!qEnvironmentVariableIsSet("WEXLOBAR_STILL_ICON"))
        m_iconView->appear();
}

void AppDelegate::rebuildStatusMenu()
{
    if (!m_statusMenu)
        return;
    // The menu action may fire after the delegate is gone, so each action checks the guard first.
    QPointer<AppDelegate> self(this);
    StatusMenu::populate(*m_statusMenu, StatusMenu::entries(QCoreApplication::applicationVersion()),
                         [self](StatusMenu::Entry::Action action) {
                             if (!self)
                                 return;
                             switch (action) {
                             case StatusMenu::Entry::Action::checkForUpdates:
                                 self->checkForUpdates();
                                 break;
                             case StatusMenu::Entry::Action::restart:
                                 self->handleRestartRequest();
                                 break;
                             case StatusMenu::Entry::Action::quit:
                                 QCoreApplication::quit();
                                 break;
                             case StatusMenu::Entry::Action::none:
                                 break;
                             }
                         });
}

void AppDelegate::handleTrayActivation(QSystemTrayIcon::ActivationReason reason)
{
    // The right click (Context) opens the menu through the tray and never toggles the popover.
    if (reason != QSystemTrayIcon::Trigger && reason != QSystemTrayIcon::DoubleClick)
        return;
    // Saved before toggling. The popover and alertPosition use this point as a fallback when the
    // tray reports no icon geometry.
    m_lastClickPosition = QCursor::pos();
    togglePopover();
}

void AppDelegate::setupPopover()
{
    QPointer<AppDelegate> self(this);
    // The engine comes through a callback, so the popover asks for it only when it needs one. The
    // "monitor" property calls monitor(), which makes the manager now if it does not exist yet.
    m_popover = new PopoverWindow([self]() -> QQmlEngine * { return self ? self->viewEngine() : nullptr; },
                                  QUrl(QStringLiteral("qrc:/WexloBar/Shell/PopoverContent.qml")),
                                  {{QStringLiteral("monitor"), QVariant::fromValue<QObject *>(monitor())}}, this);
}

std::optional<QRect> AppDelegate::iconGeometry() const
{
    if (!m_statusItem)
        return std::nullopt;
    const QRect geometry = m_statusItem->geometry();
    // An empty rectangle means the tray gave no usable geometry; callers then fall back to the
    // click position.
    if (geometry.isEmpty())
        return std::nullopt;
    return geometry;
}

// The screen is the one under the icon's center, else the one under the last click, else the
// primary screen. With no screen at all, a fixed 1024 × 768 area is used.
QPoint AppDelegate::alertPosition() const
{
    const std::optional<QRect> icon = iconGeometry();
    QPoint cursor;
    if (m_lastClickPosition)
        cursor = *m_lastClickPosition;
    QScreen *screen = icon ? QGuiApplication::screenAt(icon->center()) : nullptr;
    if (!screen && m_lastClickPosition)
        screen = QGuiApplication::screenAt(*m_lastClickPosition);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect(0, 0, 1024, 768);
    // With neither an icon nor a click, the anchor is the top edge, half a card width plus 8 px in
    // from the right. For an available area of 0, 0, 1920 × 1080 (right = 1919), that is 1919 −
    // 140 − 8 = 1771, so the anchor is (1771, 0). PopoverPlacement::place then fits the card into
    // the area.
    if (!icon && !m_lastClickPosition)
        cursor = QPoint(available.right() - AlertPopover::contentSize.width() / 2 - 8, available.top());
    return PopoverPlacement::place(icon, cursor, AlertPopover::contentSize, available);
}

void AppDelegate::togglePopover()
{
    if (!m_statusItem || !m_popover)
        return;
    if (m_popover->isShown()) {
        // The diagnostics log is flushed on every toggle that ends with the popover closed.
        DiagnosticsLogger::shared().flush();
        m_popover->close();
        return;
    }
    // The click on the icon that took the focus away has closed the popover already.
    if (m_popover->justClosedByFocusLoss(iconGeometry())) {
        DiagnosticsLogger::shared().flush();
        return;
    }
    openPopoverAsClicked();
}

void AppDelegate::handleReopen()
{
    if (!m_statusItem || !m_popover) {
        m_reopenWhenLaunched = true;
        return;
    }
    m_reopenWhenLaunched = false;
    // Not a toggle: an open popover stays open.
    if (m_popover->isShown()) {
        m_popover->raise();
        return;
    }
    openPopoverAsClicked();
}

void AppDelegate::openPopoverAsClicked()
{
    // Only the card is hidden. m_alertPopover stays set and the dismiss timer keeps running; its
    // later dismissal closes the hidden card again and clears the pointer.
    if (m_alertPopover)
        m_alertPopover->close();
    m_popover->show(iconGeometry(), m_lastClickPosition.value_or(QCursor::pos()));

    // The checks of every opening by a click: the review prompt (its card comes 0.8 s
    // later), the notification permission (not waited for) and the feature tip.
    QPointer<StatusManager> monitor(this->monitor());
    emit monitor->changed();
    if (ReviewPromptManager *reviews = ReviewPromptManager::of(monitor))
        reviews->promptIfEligible();
    emit monitor->changed();
    startTaskNow([monitor]() -> QCoro::Task<> {
        if (monitor)
            co_await monitor->checkNotificationPermission();
    });
    // Checked again because startTaskNow may already have run part of the task before returning.
    if (!monitor)
        return;
    if (FeatureTipManager *tips = FeatureTipManager::of(monitor))
        tips->evaluate();
    emit monitor->changed();
}

void AppDelegate::openPopover()
{
    if (!m_statusItem || !m_popover)
        return;
    // Used by the updater's callback and by the digest: it never closes, only shows the popover if
    // hidden and always raises it.
    if (!m_popover->isShown())
        m_popover->show(iconGeometry(), m_lastClickPosition.value_or(QCursor::pos()));
    m_popover->raise();
}

void AppDelegate::raiseApplication()
{
    if (m_popover)
        m_popover->raise();
}

void AppDelegate::handleOpenDigest()
{
    if (!m_statusItem || !m_popover)
        return;
    openPopover();
    // Set after the popover is shown, so the open content receives the request.
    monitor()->setRequestOpenDigest(true);
}

void AppDelegate::handleRestartRequest()
{
    // Passes this process's own id: the restarter's shell kills it and starts the program at the
    // bundle path again.
    AppRestarter::restart(QCoreApplication::applicationPid(), ApplicationMover::bundlePath(m_options.environment));
}

void AppDelegate::checkForUpdates()
{
    if (m_updaterController)
        m_updaterController->checkForUpdates();
}

void AppDelegate::showUpdateCheckMessage(const VersionCheckResult &result)
{
    // Only a failed check or an up-to-date answer gets a box.
    if (!result.failed && result.state.kind != UpdateState::Kind::upToDate)
        return; // the popover shows the update
    // The box closes and then deletes itself, because of WA_DeleteOnClose. The QPointer then reads
    // null, so at most one box is open.
    if (m_updateCheckMessage)
        m_updateCheckMessage->close(); // deletes itself
    const QString version = QCoreApplication::applicationVersion();
    // With no application version there is no "running" line; in the up-to-date case the
    // informative text is then empty.
    const QString running = version.isEmpty() ? QString() : QStringLiteral("You're running version %1.").arg(version);

    auto *box = new QMessageBox;
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setWindowModality(Qt::NonModal);
    box->setWindowTitle(QStringLiteral("WexloBar"));
    box->setStandardButtons(QMessageBox::Ok);
    if (result.failed) {
        box->setIcon(QMessageBox::Warning);
        box->setText(QStringLiteral("Couldn't check for updates"));
        QString details = QStringLiteral("The update server could not be reached or sent no usable answer. Try again later.");
        if (!running.isEmpty())
            details += QStringLiteral("\n\n") + running;
        box->setInformativeText(details);
    } else {
        box->setIcon(QMessageBox::Information);
        box->setText(QStringLiteral("WexloBar is up to date"));
        box->setInformativeText(running);
    }
    m_updateCheckMessage = box;
    box->show();
    box->raise();
    box->activateWindow();
}

void AppDelegate::handleAlertTrigger(const QVariantMap &userInfo)
{
    // A missing or non-string value has no QString type id, so the notification is ignored.
    const QVariant name = userInfo.value(QStringLiteral("serviceName"));
    if (name.typeId() != QMetaType::QString)
        return;
    showAlert(name.toString());
}

void AppDelegate::showAlert(const QString &serviceName)
{
    // Each alert replaces the one before and starts its own 5 s. The card stays and only its
    // name changes: many alerts in one refresh cost one window.
    ++m_alertSerial;
    QPointer<AppDelegate> self(this);
    if (!m_alertCard) {
        // The card is parented to this object and kept in m_alertCard for the whole run. Its close
        // button reaches dismissAlert only while the delegate lives.
        m_alertCard = new AlertPopover(viewEngine(), serviceName, [self] {
            if (self)
                self->dismissAlert();
        }, this);
    } else {
        m_alertCard->setServiceName(serviceName);
    }
    m_alertPopover = m_alertCard;
    // Without a tray icon the name is still updated and the timer still starts, but the card is
    // not shown.
    if (m_statusItem)
        m_alertPopover->showAt(alertPosition());

    if (!m_alertDismissTimer) {
        m_alertDismissTimer = new QTimer(this);
        m_alertDismissTimer->setSingleShot(true);
        m_alertDismissTimer->setTimerType(Qt::PreciseTimer); // a coarse timer may end 5 % early
        m_alertDismissTimer->setInterval(5000);
        // The timeout does not dismiss directly. It records the serial and queues the dismissal; a
        // showAlert in between raises the serial, so the queued call drops it. For example, with
        // serial 3 at the timeout, an alert in the same turn makes it 4; the queued call sees 4 ≠
        // 3 and the card stays until the restarted timer fires 5 s later.
        connect(m_alertDismissTimer, &QTimer::timeout, this, [self] {
            if (!self)
                return;
            const quint64 timed = self->m_alertSerial;
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [self, timed] {
                    if (self && self->m_alertSerial == timed)
                        self->dismissAlert();
                },
                Qt::QueuedConnection);
        });
    }
    // The serial already counts this alert, so any dismissal queued before it is dropped.
    m_alertDismissTimer->start(); // restarts a running one
}

// The card itself survives in m_alertCard for reuse; only the "on screen" pointer is cleared.
// Calling this with nothing shown is harmless.
void AppDelegate::dismissAlert()
{
    if (m_alertDismissTimer)
        m_alertDismissTimer->stop();
    if (m_alertPopover)
        m_alertPopover->close();
    m_alertPopover = nullptr;
}

void AppDelegate::scheduleWeeklyDigestNotification()
{
    StartupServices *services = m_options.services;
    // The services pointer is captured raw; Options requires it to outlive the delegate and so the
    // reminder.
    m_weeklyDigestReminder = new WeeklyDigestReminder([services] { services->deliverWeeklyDigest(); }, this);
    m_weeklyDigestReminder->schedule();
}

void AppDelegate::observeNotifications()
{
    // The connection has `this` as its context, so it ends when the delegate is destroyed. Names
    // other than the four listed are ignored.
    connect(&NotificationCenter::shared(), &NotificationCenter::posted, this,
            [this](const QString &name, const QVariantMap &userInfo) {
                if (name == NotificationCenter::alertName)
                    handleAlertTrigger(userInfo);
                else if (name == NotificationCenter::restartName)
                    handleRestartRequest();
                else if (name == NotificationCenter::openDigestName)
                    handleOpenDigest();
                else if (name == NotificationCenter::checkForUpdatesName)
                    checkForUpdates();
            });
}
