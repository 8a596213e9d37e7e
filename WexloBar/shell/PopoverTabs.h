#pragma once

#include "WexloBar/engine/StatusManagerTypes.h"

#include <QString>
#include <QUrl>

#include <array>
#include <functional>

// The popover's six tabs: what the sidebar shows for each, what a selection counts, and which
// view fills the tab.
//
// How a tab's view plugs in: the view is a QML file compiled into the application at the
// address in `viewUrl` (its module linked into the executable). The frame builds it afresh
// each time the tab is selected, with one initial property, `monitor` (the StatusManager),
// and destroys it when another tab is selected. A view whose file is not compiled in leaves
// its tab empty, without a QML warning; nothing else needs to change when it arrives.
namespace PopoverTabs {

struct TabInfo
{
    AppTab tab;
    const char *caseName;   // the crash log names the tab by this ("Tab: myStack")
    const char *title;      // the sidebar button's title
    const char *icon;       // the sidebar button's symbol
    bool accent;            // drawn in purple with a small badge
    const char *usageEvent; // counted on every sidebar press
    const char *viewUrl;    // the tab's view
};

inline constexpr std::size_t count = 6;

// Every tab, in sidebar order.
const std::array<TabInfo, count> &all();
const TabInfo &info(AppTab tab);

// The tab's view when its file is there (compiled in, or a local file); an empty URL
// otherwise.
QUrl viewSource(AppTab tab);

// `url` when a view file is there (qrc: compiled in, or a local file); an empty URL otherwise.
QUrl existingView(const QUrl &url);

// The address of each tab's view; an empty function restores the table's. For tests that
// stand in views of their own.
using ViewUrlResolver = std::function<QUrl(AppTab)>;
void setViewUrlResolver(ViewUrlResolver resolver);

} // namespace PopoverTabs
