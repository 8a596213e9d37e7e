import QtQuick
import WexloBar.Ui
import WexloBar.Insights

// The Digest tab: it owns the digest manager and asks it for a digest each time it comes on
// screen (a request already loading is left alone).
Item {
    id: root

    required property StatusManager monitor
    readonly property alias manager: digestManager
    readonly property alias controller: controller

    WeeklyDigestTabController {
        id: controller
        monitor: root.monitor
    }
    WeeklyDigestManager { id: digestManager }

    ViewAppearance {
        active: root.WindowActivity.active
        onAppeared: digestManager.generate(controller.myStack)
    }

    WeeklyDigestView {
        objectName: "weeklyDigestView"
        anchors.fill: parent
        manager: digestManager
        myStack: controller.myStack
    }
}
