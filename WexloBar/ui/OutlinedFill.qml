import QtQuick
import WexloBar.Ui

// The Settings tab's surfaces: a rounded fill with a 0.5 pt outline stroked with a gradient
// from the top-leading to the bottom-trailing corner (by default white at 16 % to 4 %).
Item {
    id: surface

    property real radius: 10
    property color fill: Theme.withOpacity(Theme.white, 0.06)
    property var outlineColors: [Theme.withOpacity(Theme.white, 0.16), Theme.withOpacity(Theme.white, 0.04)]

    Rectangle {
        anchors.fill: parent
        radius: surface.radius
        color: surface.fill
    }
    GradientOutline {
        anchors.fill: parent
        radius: surface.radius
        lineWidth: 0.5
        diagonal: true
        colors: surface.outlineColors
    }
}
