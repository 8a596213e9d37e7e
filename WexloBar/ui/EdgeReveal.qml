import QtQuick
import WexloBar.Ui

// Its content while `shown`: it comes and goes fading and moving in by its own height from
// `edge` (the top or the bottom), easing out over `duration` ms, and takes room in
// proportion, so whatever lies around it moves along. From the top it is clipped to its room
// (it would cross what lies above); from the bottom it passes under what lies below. Hidden,
// it keeps its content and takes no room. While its window is hidden a change is simply there,
// as is one made with jump().
Item {
    id: reveal

    property bool shown: false
    property int edge: Qt.TopEdge
    property int duration: 300
    default property alias content: inner.data
    // 0 hidden, 1 in place.
    property real presence: 0
    // The content's own height.
    readonly property real contentHeight: inner.height

    // The motion towards the last `shown` has ended.
    signal arrived()

    // Stands where `shown` says at once.
    function jump() {
        motion.stop()
        reveal.presence = reveal.shown ? 1 : 0
        reveal.arrived()
    }

    implicitWidth: inner.childrenRect.width
    implicitHeight: inner.height * presence
    visible: presence > 0
    clip: reveal.edge === Qt.TopEdge && presence < 1

    onShownChanged: {
        if (!reveal.WindowActivity.active) {
            jump()
            return
        }
        motion.stop()
        motion.to = reveal.shown ? 1 : 0
        motion.start()
    }
    WindowActivity.onActiveChanged: {
        if (!reveal.WindowActivity.active && motion.running)
            jump()
    }

    NumberAnimation {
        id: motion
        target: reveal
        property: "presence"
        duration: reveal.duration
        easing.type: Easing.OutCubic
        onFinished: reveal.arrived()
    }

    Item {
        id: inner
        width: reveal.width
        height: childrenRect.height
        opacity: reveal.presence
        y: (reveal.edge === Qt.BottomEdge ? 1 : -1) * height * (1 - reveal.presence)
    }
}
