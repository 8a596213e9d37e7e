#pragma once

#include <functional>

// The application's entry: a tray application with no window of its own. It hands the
// process to one AppDelegate, whose start-up runs as soon as the event loop turns, once this
// copy has claimed the desktop session: a second start in the same session hands over to the
// copy that runs (its popover opens) and ends.
namespace WexloBarApp {

// The application's id, after the maker's domain: its well-known name on the session bus.
inline constexpr char sessionName[] = "app.wexlobar.WexloBar";

// `tidySettings` runs first at launch (AppDelegate::Options::tidySettings).
int main(int argc, char **argv, std::function<void()> tidySettings = {});

} // namespace WexloBarApp
