import QtQuick
import QtQuick.Shapes
import WexloBar.Ui

// The health gauge, 36 points across: a hairline track all round and, over it, the arc of
// `fraction` of the circle from the top, clockwise, with round ends, in `color`. No arc at 0
// (a round-capped arc of no length would still leave a dot). The number sits in the middle.
Item {
    id: ring

    property real fraction: 0
    property color color: Theme.green
    property string text
    readonly property real sweep: 360 * Math.max(0, Math.min(1, fraction))
    readonly property bool drawsArc: sweep > 0

    implicitWidth: 36
    implicitHeight: 36

    Shape {
        objectName: "ringTrack"
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: Theme.separator
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.FlatCap

            PathAngleArc {
                centerX: 18
                centerY: 18
                radiusX: 18
                radiusY: 18
                startAngle: -90
                sweepAngle: 360
            }
        }
    }

    Shape {
        objectName: "ringArc"
        visible: ring.drawsArc
        anchors.fill: parent
        antialiasing: true

        ShapePath {
            strokeColor: ring.color
            strokeWidth: 2
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap

            PathAngleArc {
                centerX: 18
                centerY: 18
                radiusX: 18
                radiusY: 18
                startAngle: -90
                sweepAngle: ring.sweep
            }
        }
    }

    Text {
        objectName: "ringNumber"
        anchors.centerIn: parent
        text: ring.text
        textFormat: Text.PlainText
        font: Theme.font(10, Theme.bold)
        color: Theme.primary
    }
}
