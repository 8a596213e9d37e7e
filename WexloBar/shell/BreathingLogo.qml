import QtQuick
import WexloBar.Ui
import WexloBar.Shell

// The logo in the sidebar's footer, with a purple glow that swells and fades every 2.2 s for
// as long as it is on screen.
Item {
    id: logo

    // The target of the breathing; set when the logo comes on screen.
    property bool glowing: false
    // 0 at rest, 1 at the full glow; the animation moves it between the two.
    property real glow: 0

    implicitWidth: 26
    implicitHeight: 26

    SoftShadow {
        objectName: "logoGlow"
        anchors.fill: parent
        color: Theme.purple
        cornerRadius: 6
        strength: 0.2 + 0.35 * logo.glow
        blurRadius: 4 + 4 * logo.glow
    }

    BrandIcon {
        objectName: "brandIcon"
        anchors.fill: parent
    }

    GradientOutline {
        anchors.fill: parent
        radius: 6
        lineWidth: 1
        diagonal: true
        colors: [Theme.withOpacity(Theme.purple, 0.25 + 0.35 * logo.glow),
                 Theme.withOpacity(Theme.purple, 0.1 + 0.2 * logo.glow)]
    }

    SequentialAnimation {
        // Only while its window shows: a hidden popover keeps its views, not their cost.
        running: logo.glowing && logo.WindowActivity.active
        loops: Animation.Infinite
        NumberAnimation { target: logo; property: "glow"; from: 0; to: 1; duration: 2200; easing.type: Easing.InOutQuad }
        NumberAnimation { target: logo; property: "glow"; from: 1; to: 0; duration: 2200; easing.type: Easing.InOutQuad }
    }

    Component.onCompleted: glowing = true
}
