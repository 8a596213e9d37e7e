/*
 * Picks the operating system family's name at compile time from Qt's platform macros. Any platform
 * other than macOS, Windows and Linux reads "Unix".
 */
#include "WexloBar/insights/PlatformName.h"

namespace PlatformName {

QString current()
{
#if defined(Q_OS_MACOS)
    return QStringLiteral("macOS");
#elif defined(Q_OS_WIN)
    return QStringLiteral("Windows");
#elif defined(Q_OS_LINUX)
    return QStringLiteral("Linux");
#else
    return QStringLiteral("Unix");
#endif
}

} // namespace PlatformName
