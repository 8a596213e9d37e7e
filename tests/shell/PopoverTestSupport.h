#pragma once

#include "tests/support/QmlTestHarness.h"
#include "WexloBar/platform/UrlOpener.h"
#include "WexloBar/ui/PopoverActions.h"
#include "WexloBar/shell/PopoverNavigation.h"
#include "WexloBar/shell/PopoverTabs.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <QUrl>

// The popover frame with the harness's monitor, at its size, its first bindings settled.
inline QQuickItem *loadPopoverFrame(QmlTestHarness &harness)
{
    QQuickItem *root = harness.loadView(QStringLiteral("WexloBar.Shell"), QStringLiteral("MainPopoverView"),
                                        harness.withMonitor(), QSize(380, 500));
    harness.settle(std::chrono::milliseconds(50));
    return root;
}

// A view test with the popover's outlets recorded: usage counts, opened links and quits.
class PopoverTest : public ViewTest
{
protected:
    void SetUp() override
    {
        ViewTest::SetUp();
        PopoverNavigation::setUsageCounter([this](const QString &event) { usage.append(event); });
        PopoverActions::setQuitHandler([this] { ++quitRequests; });
        UrlOpener::setCurrent(&opener);
    }

    void TearDown() override
    {
        ViewTest::TearDown();
        PopoverTabs::setViewUrlResolver({});
        PopoverNavigation::setSlotUrlResolver({});
        UrlOpener::setCurrent(nullptr);
        PopoverActions::setQuitHandler({});
        PopoverNavigation::setUsageCounter({});
    }

    // A local view that stands in for every tab's own.
    static QUrl tabProbeUrl()
    {
        return QUrl::fromLocalFile(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("TabProbe.qml")));
    }

    static QUrl cardProbeUrl()
    {
        return QUrl::fromLocalFile(QFileInfo(QStringLiteral(__FILE__)).dir().filePath(QStringLiteral("CardProbe.qml")));
    }

    QStringList usage;
    RecordingUrlOpener opener;
    int quitRequests = 0;
};
