import QtQuick
import WexloBar.Ui

// The animated purple sparkle that marks everything AI-written.
SymbolImage {
    id: sparkle

    // `size` (from SymbolImage) is the only input: the symbol's font size.
    property bool breathe: false

    name: "sparkles"
    color: Theme.purple
    opacity: 0.45
    scale: 1.0

    // 1.4 s each way between the resting look and the full one, without end.
    SequentialAnimation {
        // Only while its window shows: a hidden popover keeps its views, not their cost.
        running: sparkle.breathe && sparkle.WindowActivity.active
        loops: Animation.Infinite
        ParallelAnimation {
            NumberAnimation { target: sparkle; property: "opacity"; from: 0.45; to: 1.0; duration: 1400; easing.type: Easing.InOutQuad }
            NumberAnimation { target: sparkle; property: "scale"; from: 1.0; to: 1.12; duration: 1400; easing.type: Easing.InOutQuad }
        }
        ParallelAnimation {
            NumberAnimation { target: sparkle; property: "opacity"; from: 1.0; to: 0.45; duration: 1400; easing.type: Easing.InOutQuad }
            NumberAnimation { target: sparkle; property: "scale"; from: 1.12; to: 1.0; duration: 1400; easing.type: Easing.InOutQuad }
        }
    }

    Component.onCompleted: breathe = true
}
