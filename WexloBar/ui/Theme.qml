pragma Singleton
import QtQuick
import WexloBar.Ui

// The one place that defines the look of the views: the system colours, the hierarchical
// text styles, the translucent fills that stand in for the materials, and fonts. Sizes
// are logical pixels; a font size of N points is pixel size N. Every font of the views comes
// from font(), monospacedFont() or symbolFont().
QtObject {
    // System colours, dark appearance.
    readonly property color purple: "#bf5af2"
    readonly property color green: "#30d158"
    readonly property color yellow: "#ffd60a"
    readonly property color orange: "#ff9f0a"
    readonly property color red: "#ff453a"
    readonly property color indigo: "#5e5ce6"
    readonly property color blue: "#0a84ff"
    readonly property color gray: "#8e8e93"
    readonly property color white: "#ffffff"
    readonly property color black: "#000000"

    // Hierarchical text styles on the dark popover: white at falling opacities.
    readonly property real primaryOpacity: 0.85
    readonly property real secondaryOpacity: 0.55
    readonly property real tertiaryOpacity: 0.25
    readonly property real quaternaryOpacity: 0.10
    readonly property color primary: Qt.rgba(1, 1, 1, primaryOpacity)
    readonly property color secondary: Qt.rgba(1, 1, 1, secondaryOpacity)
    readonly property color tertiary: Qt.rgba(1, 1, 1, tertiaryOpacity)
    readonly property color quaternary: Qt.rgba(1, 1, 1, quaternaryOpacity)

    // Semantic colours.
    readonly property color separator: Qt.rgba(1, 1, 1, 0.10)
    readonly property color link: blue
    readonly property color controlBackground: "#2c2c2e"
    // The popover's own backdrop; opaque, since no compositor is assumed.
    readonly property color windowBackground: "#1e1e20"

    // Materials: dark fills at fixed opacities, laid over the window backdrop.
    readonly property real ultraThinMaterialOpacity: 0.35
    readonly property real thinMaterialOpacity: 0.55
    readonly property real regularMaterialOpacity: 0.75
    readonly property color ultraThinMaterial: Qt.rgba(0.16, 0.16, 0.18, ultraThinMaterialOpacity)
    readonly property color thinMaterial: Qt.rgba(0.16, 0.16, 0.18, thinMaterialOpacity)
    readonly property color regularMaterial: Qt.rgba(0.16, 0.16, 0.18, regularMaterialOpacity)

    // Fonts: the system font; "rounded" and "monospaced" designs map to these families.
    // The application's font is there at run time; the QML tools do not know it.
    readonly property string fontFamily: Qt.application.font.family // qmllint disable type
    readonly property string roundedFontFamily: fontFamily
    readonly property string monospacedFontFamily: "DejaVu Sans Mono"
    readonly property int regular: Font.Normal
    readonly property int medium: Font.Medium
    readonly property int semibold: Font.DemiBold
    readonly property int bold: Font.Bold

    // A font of `size` points (pixels here) in `weight` (Theme.regular when left out), its
    // letters `letterSpacing` points further apart (0 when left out).
    function font(size, weight, letterSpacing) {
        return Qt.font({ family: fontFamily, pixelSize: size, weight: weight === undefined ? regular : weight,
                         letterSpacing: letterSpacing === undefined ? 0 : letterSpacing })
    }
    function monospacedFont(size, weight) {
        return Qt.font({ family: monospacedFontFamily, pixelSize: size, weight: weight === undefined ? regular : weight })
    }
    // The embedded symbol font at `size` points, whole pixels of at least one.
    function symbolFont(size, weight) {
        return Qt.font({ family: SymbolMap.fontFamily, pixelSize: Math.max(1, Math.round(size)),
                         weight: weight === undefined ? regular : weight })
    }

    // A colour at an opacity, as the views write "purple at opacity 0.8".
    function withOpacity(c, opacity) {
        return Qt.rgba(c.r, c.g, c.b, c.a * opacity)
    }
}
