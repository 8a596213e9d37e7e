/*
 * Carries out the popover's actions. It opens download links through UrlOpener, posts the restart
 * notification, and quits through an installed process-wide handler or, when none is set, the
 * application's own quit.
 */
#include "WexloBar/ui/PopoverActions.h"

#include "WexloBar/platform/NotificationCenter.h"
#include "WexloBar/platform/UrlOpener.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QUrl>

namespace {

PopoverActions::QuitHandler &installedQuitHandler()
{
    // A function-local static, so one handler is shared by every PopoverActions instance.
    static PopoverActions::QuitHandler handler;
    return handler;
}

} // namespace

PopoverActions::PopoverActions(QObject *parent)
    : QObject(parent)
{
}

PopoverActions *PopoverActions::create(QQmlEngine *, QJSEngine *)
{
    return new PopoverActions;
}

bool PopoverActions::openDownload(const QString &downloadURL) const
{
    const QUrl url(downloadURL, QUrl::StrictMode);
    return UrlOpener::openWebLink(url);
}

void PopoverActions::requestRestart() const
{
    NotificationCenter::shared().post(NotificationCenter::restartName);
}

void PopoverActions::quitApplication() const
{
    // A non-empty handler takes over quitting entirely, and the application's quit is skipped.
    if (const QuitHandler &handler = installedQuitHandler()) {
        handler();
        return;
    }
    // Queued, so the button's own press finishes before the event loop ends.
    if (QCoreApplication *app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, &QCoreApplication::quit, Qt::QueuedConnection);
}

void PopoverActions::setQuitHandler(QuitHandler handler)
{
    installedQuitHandler() = std::move(handler);
}
