/*
 * Exposes the build's version to QML as a singleton whose engine factory makes a fresh instance.
 */
#include "WexloBar/ui/BundleInfo.h"

#include "WexloBar/platform/BuildSettings.h"

BundleInfo::BundleInfo(QObject *parent)
    : QObject(parent)
{
}

BundleInfo *BundleInfo::create(QQmlEngine *, QJSEngine *)
{
    return new BundleInfo;
}

QString BundleInfo::shortVersion()
{
    return BuildSettings::appVersion();
}
