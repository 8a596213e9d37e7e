#pragma once

// The application's entry: a tray application with no window of its own. It hands the
// process to one AppDelegate, whose start-up runs as soon as the event loop turns.
namespace WexloBarApp {

int main(int argc, char **argv);

} // namespace WexloBarApp
