/*
 * Hands control to WexloBarApp::main, passing a callback that calls
 * WeeklyDigestManager::removeOversizedCache.
 */
#include "WexloBar/insights/WeeklyDigestManager.h"
#include "WexloBar/shell/WexloBarApp.h"

int main(int argc, char *argv[])
{
    return WexloBarApp::main(argc, argv, [] { WeeklyDigestManager::removeOversizedCache(); });
}
