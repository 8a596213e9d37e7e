/*
 * Checks that StatusMenu::populate builds six items from StatusMenu::entries (version, separator,
 * update check, separator, restart, quit), sends each triggered item's Entry::Action to the
 * callback, and rebuilds rather than appends when called again.
 */
#include "WexloBar/shell/StatusMenu.h"

#include <QAction>
#include <QMenu>

#include <gtest/gtest.h>

namespace {

TEST(StatusMenuTest, HasTheVersionUpdatesRestartAndQuitInOrder)
{
    QMenu menu;
    QList<StatusMenu::Entry::Action> triggered;
    StatusMenu::populate(menu, StatusMenu::entries(QStringLiteral("1.4.2")),
                         [&](StatusMenu::Entry::Action action) { triggered.append(action); });
    const QList<QAction *> actions = menu.actions();
    ASSERT_EQ(actions.size(), 6);
    QStringList titles;
    for (QAction *action : actions)
        titles << (action->isSeparator() ? QStringLiteral("---") : action->text());
    EXPECT_EQ(titles, QStringList({"WexloBar 1.4.2", "---", "Check for Updates…", "---", "Restart", "Quit WexloBar"}));
    EXPECT_FALSE(actions[0]->isEnabled());
    EXPECT_TRUE(actions[2]->isEnabled());
    EXPECT_EQ(actions[5]->shortcut(), QKeySequence(QStringLiteral("Ctrl+Q")));

    // The version item is triggered too, yet only three actions are expected, so the disabled item
    // must report nothing.
    actions[0]->trigger();
    actions[2]->trigger();
    actions[4]->trigger();
    actions[5]->trigger();
    using A = StatusMenu::Entry::Action;
    EXPECT_EQ(triggered, QList<A>({A::checkForUpdates, A::restart, A::quit}));

    // Built anew each time: populating again replaces, never appends.
    StatusMenu::populate(menu, StatusMenu::entries(QString()), [](auto) {});
    ASSERT_EQ(menu.actions().size(), 6);
    // An empty version still leaves the product name and its trailing space in the title.
    EXPECT_EQ(menu.actions()[0]->text(), QStringLiteral("WexloBar "));
}

} // namespace
