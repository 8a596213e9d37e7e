import QtQuick

// A blurred shadow (or glow) behind a rounded shape, drawn as a few widening, fading rings so
// that it needs no graphics effect. Fill the shape's bounds with it and put it first.
Item {
    id: shadow

    property color color: "black"
    // The total opacity at the shape's edge, and how far it spreads.
    property real strength: 0.2
    property real blurRadius: 4
    property real cornerRadius: 0
    property real offsetX: 0
    property real offsetY: 0
    readonly property int rings: 4

    Repeater {
        model: shadow.rings
        Rectangle {
            required property int index
            readonly property real spread: shadow.blurRadius * (index + 1) / shadow.rings
            x: shadow.offsetX - spread
            y: shadow.offsetY - spread
            width: shadow.width + 2 * spread
            height: shadow.height + 2 * spread
            radius: shadow.cornerRadius + spread
            color: shadow.color
            opacity: shadow.strength / shadow.rings
        }
    }
}
