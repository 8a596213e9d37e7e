/*
 * Lists the tray menu's entries in order and turns them into QActions on a menu, wiring each entry
 * that carries an action to one shared handler.
 */
#include "WexloBar/shell/StatusMenu.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>

namespace StatusMenu {

QList<Entry> entries(const QString &version)
{
    using Kind = Entry::Kind;
    using Action = Entry::Action;
    return {
        {Kind::item, QStringLiteral("WexloBar ") + version, Action::none, {}, false},
        {Kind::separator, {}, Action::none, {}, true},
        {Kind::item, QStringLiteral("Check for Updates…"), Action::checkForUpdates, {}, true},
        {Kind::separator, {}, Action::none, {}, true},
        {Kind::item, QStringLiteral("Restart"), Action::restart, {}, true},
        {Kind::item, QStringLiteral("Quit WexloBar"), Action::quit, QStringLiteral("q"), true},
    };
}

void populate(QMenu &menu, const QList<Entry> &entries, const std::function<void(Entry::Action)> &handler)
{
    // Clearing first lets the same menu be refilled at each opening without stacking old actions.
    menu.clear();
    for (const Entry &entry : entries) {
        if (entry.kind == Entry::Kind::separator) {
            menu.addSeparator();
            continue;
        }
        QAction *action = menu.addAction(entry.title);
        action->setEnabled(entry.enabled);
        if (!entry.shortcut.isEmpty())
            action->setShortcut(QKeySequence(QStringLiteral("Ctrl+") + entry.shortcut.toUpper()));
        // Entries with Action::none, such as the disabled version line, get no handler.
        if (entry.action != Entry::Action::none) {
            const Entry::Action which = entry.action;
            // The action is captured by value, and the menu as context ends the connection with
            // it.
            QObject::connect(action, &QAction::triggered, &menu, [handler, which] { handler(which); });
        }
    }
}

} // namespace StatusMenu
