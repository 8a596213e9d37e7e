#pragma once

#include "WexloBar/engine/StatusManagerTypes.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

// The popover frame's navigation rules as its QML sees them: the tab table (PopoverTabs),
// the tip-action routes (TipActionRouting) with their buttons (FeatureTipButton) and what a
// sidebar press records.
class PopoverNavigation : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(int tabCount READ tabCount CONSTANT)

public:
    // The tabs in AppTab order (PopoverNavigation.Digest in QML).
    enum Tab { Monitor, Services, MyStack, History, Digest, Settings };
    Q_ENUM(Tab)
    // The cards the frame lays over or above the tabs, each a view of its own.
    enum Slot { ReviewCard, PermissionTip, FeatureTip };
    Q_ENUM(Slot)
    static constexpr int noTab = -1;

    // Counts one use of a feature by its event name ("tab_monitor").
    using UsageCounter = std::function<void(const QString &eventName)>;

    explicit PopoverNavigation(QObject *parent = nullptr);
    static PopoverNavigation *create(QQmlEngine *, QJSEngine *);

    int tabCount() const;
    Q_INVOKABLE QString title(int tab) const;
    Q_INVOKABLE QString icon(int tab) const;
    Q_INVOKABLE bool isAccent(int tab) const;
    Q_INVOKABLE QString caseName(int tab) const;
    // The tab's view, or an empty URL while its file is not compiled in.
    Q_INVOKABLE QUrl viewSource(int tab) const;
    // The slot's view (ReviewSheet, NotificationPermissionTip, FeatureTipCard of this
    // module), or an empty URL while its file is not compiled in.
    Q_INVOKABLE QUrl slotSource(int slot) const;
    // The tab a feature tip's action leads to, or noTab.
    Q_INVOKABLE int tabForTipAction(const QString &action) const;
    // The text of a feature tip's button for its action; empty when it has none.
    Q_INVOKABLE QString tipButtonLabel(const QString &action) const;

    // A sidebar press on `tab`: the crash-log line "Tab: <case name>" and the tab's usage
    // event, also when the tab is already shown.
    Q_INVOKABLE void recordTabSelection(int tab) const;
    Q_INVOKABLE void countUsage(const QString &eventName) const;

    // The address of each slot's view; an empty function restores the module's own. For tests
    // that stand in cards of their own.
    using SlotUrlResolver = std::function<QUrl(Slot)>;
    static void setSlotUrlResolver(SlotUrlResolver resolver);

    // Replaces the usage counter for the whole process (an empty function restores the
    // application's own).
    static void setUsageCounter(UsageCounter counter);

private:
    static bool isTab(int tab);
};
