import QtQuick
import WexloBar.Ui

// The popover window's root: it hands the one StatusManager to the popover frame.
Item {
    id: root

    required property StatusManager monitor

    width: 380
    height: 500

    Loader {
        id: frame
        objectName: "popoverFrame"
        anchors.fill: parent
        Component.onCompleted: setSource(Qt.resolvedUrl("MainPopoverView.qml"), { monitor: root.monitor })
    }
}
