import QtQuick
import QtQuick.Shapes

// The WexloBar logo: a pulse line that rises into a watch-tower peak and a status dot, white
// on a violet tile. Drawn at any size; the artwork is laid out on a 26 × 26 grid.
Item {
    id: icon

    implicitWidth: 26
    implicitHeight: 26
    readonly property real unit: Math.min(width, height) / 26

    Rectangle {
        anchors.fill: parent
        radius: 6 * icon.unit
        gradient: Gradient {
            GradientStop { position: 0.0; color: "#8e5cf7" }
            GradientStop { position: 1.0; color: "#4b2ab8" }
        }
    }

    Shape {
        anchors.fill: parent
        antialiasing: true
        ShapePath {
            strokeColor: "white"
            strokeWidth: 2 * icon.unit
            fillColor: "transparent"
            capStyle: ShapePath.RoundCap
            joinStyle: ShapePath.RoundJoin
            startX: 4 * icon.unit; startY: 15 * icon.unit
            PathLine { x: 8 * icon.unit; y: 15 * icon.unit }
            PathLine { x: 10.5 * icon.unit; y: 19 * icon.unit }
            PathLine { x: 14 * icon.unit; y: 7 * icon.unit }
            PathLine { x: 16.5 * icon.unit; y: 15 * icon.unit }
            PathLine { x: 18.5 * icon.unit; y: 15 * icon.unit }
        }
    }

    Rectangle {
        x: 19.5 * icon.unit
        y: 12.5 * icon.unit
        width: 5 * icon.unit
        height: width
        radius: width / 2
        color: "#5ef0a0"
        border.color: "white"
        border.width: 1 * icon.unit
    }
}
