#pragma once

#include <functional>

// The application's entry: a tray application with no window of its own. It hands the
// process to one AppDelegate, whose start-up runs as soon as the event loop turns.
namespace WexloBarApp {

// `tidySettings` runs first at launch (AppDelegate::Options::tidySettings).
int main(int argc, char **argv, std::function<void()> tidySettings = {});

} // namespace WexloBarApp
