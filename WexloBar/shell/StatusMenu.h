#pragma once

#include <QList>
#include <QString>

#include <functional>

class QMenu;

// The tray icon's right-click menu, built anew at every opening.
namespace StatusMenu {

struct Entry
{
    enum class Kind { item, separator };
    enum class Action { none, checkForUpdates, restart, quit };

    Kind kind = Kind::item;
    QString title;
    Action action = Action::none;
    QString shortcut; // "q" for quit
    bool enabled = true;
};

// The entries in order; `version` may be empty ("WexloBar " then).
QList<Entry> entries(const QString &version);

// Replaces the menu's contents with `entries`; each action runs `handler`.
void populate(QMenu &menu, const QList<Entry> &entries, const std::function<void(Entry::Action)> &handler);

} // namespace StatusMenu
