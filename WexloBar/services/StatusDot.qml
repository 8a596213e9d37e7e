import QtQuick
import WexloBar.Ui
import WexloBar.Services

// The status as a coloured dot; a major outage adds a halo that grows and fades without end.
Item {
    id: dot

    // The proxy's status text; anything unrecognised is drawn as unknown.
    property string status
    readonly property bool hasHalo: ServiceStatusStyle.isMajorOutage(status)
    readonly property color dotColor: Theme[ServiceStatusStyle.toneOf(status)]
    readonly property alias haloScale: halo.scale
    readonly property alias haloOpacity: halo.opacity

    implicitWidth: hasHalo ? 13 : 7
    implicitHeight: hasHalo ? 13 : 7

    Rectangle {
        id: halo
        objectName: "halo"
        visible: dot.hasHalo
        anchors.centerIn: parent
        width: 13
        height: 13
        radius: width / 2
        color: Theme.withOpacity(Theme.red, 0.35)
    }

    Rectangle {
        objectName: "dot"
        anchors.centerIn: parent
        width: 7
        height: 7
        radius: width / 2
        color: dot.dotColor
    }

    // 1.4 s out, 1.4 s back: from 13 to 22.1 points while fading out, and back.
    SequentialAnimation {
        // Only while its window shows: a hidden popover keeps its views, not their cost.
        running: dot.hasHalo && dot.WindowActivity.active
        loops: Animation.Infinite
        onStopped: { halo.scale = 1.0; halo.opacity = 1.0 }
        ParallelAnimation {
            NumberAnimation { target: halo; property: "scale"; from: 1.0; to: 1.7; duration: 1400; easing.type: Easing.InOutQuad }
            NumberAnimation { target: halo; property: "opacity"; from: 1.0; to: 0.0; duration: 1400; easing.type: Easing.InOutQuad }
        }
        ParallelAnimation {
            NumberAnimation { target: halo; property: "scale"; from: 1.7; to: 1.0; duration: 1400; easing.type: Easing.InOutQuad }
            NumberAnimation { target: halo; property: "opacity"; from: 0.0; to: 1.0; duration: 1400; easing.type: Easing.InOutQuad }
        }
    }
}
