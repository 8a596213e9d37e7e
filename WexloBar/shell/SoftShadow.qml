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

    // Ring n of `rings` spreads n ÷ rings of the blur past the shape. Delegates see only their
    // model, so each ring's figures come in it.
    readonly property var ringSpecs: {
        const specs = []
        for (let n = 1; n <= shadow.rings; ++n) {
            const spread = shadow.blurRadius * n / shadow.rings
            specs.push({ x: shadow.offsetX - spread, y: shadow.offsetY - spread, spread: spread,
                         radius: shadow.cornerRadius + spread, color: shadow.color, opacity: shadow.strength / shadow.rings })
        }
        return specs
    }

    Repeater {
        model: shadow.ringSpecs
        Rectangle {
            required property var modelData
            x: modelData.x
            y: modelData.y
            width: (parent ? parent.width : 0) + 2 * modelData.spread
            height: (parent ? parent.height : 0) + 2 * modelData.spread
            radius: modelData.radius
            color: modelData.color
            opacity: modelData.opacity
        }
    }
}
