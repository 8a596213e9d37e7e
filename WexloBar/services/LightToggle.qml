import QtQuick
import WexloBar.Ui

// The small switch of the Services tab: a 26 × 15 capsule with an 11-point knob. It keeps no
// state of its own: it draws `isOn` and reports a click; while `disabled` it rests at half
// opacity and a click does nothing.
Item {
    id: lightToggle

    property bool isOn: false
    property bool disabled: false
    signal toggle()

    readonly property real knobSize: 11
    readonly property real inset: 2
    // The knob's place: against the trailing end while on, the leading end while off.
    readonly property real knobX: isOn ? width - inset - knobSize : inset

    implicitWidth: 26
    implicitHeight: 15
    opacity: disabled ? 0.5 : 1.0

    Rectangle {
        objectName: "track"
        anchors.fill: parent
        radius: height / 2
        color: lightToggle.isOn ? Theme.blue : Theme.tertiary
        opacity: lightToggle.disabled ? 0.4 : 1.0
        Behavior on color { ColorAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }

    // The knob's shadow: black at 15 %, 1 point down, softened by a 1-point halo; it stays
    // inside the switch.
    Rectangle {
        objectName: "knobShadowHalo"
        x: knob.x - 1
        y: knob.y
        width: lightToggle.knobSize + 2
        height: lightToggle.knobSize + 2
        radius: width / 2
        color: Theme.withOpacity(Theme.black, 0.06)
    }
    Rectangle {
        objectName: "knobShadow"
        x: knob.x
        y: knob.y + 1
        width: lightToggle.knobSize
        height: lightToggle.knobSize
        radius: width / 2
        color: Theme.withOpacity(Theme.black, 0.09)
    }

    Rectangle {
        id: knob
        objectName: "knob"
        x: lightToggle.knobX
        y: (lightToggle.height - height) / 2
        width: lightToggle.knobSize
        height: lightToggle.knobSize
        radius: width / 2
        color: Theme.white
        Behavior on x { NumberAnimation { duration: 200; easing.type: Easing.OutCubic } }
    }

    MouseArea {
        objectName: "switchArea"
        anchors.fill: parent
        enabled: !lightToggle.disabled
        onClicked: lightToggle.toggle()
    }
}
