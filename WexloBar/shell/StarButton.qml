import QtQuick
import WexloBar.Ui
import WexloBar.Shell

// One of the review card's five stars: a click chooses `value` stars; lit (filled, yellow and
// a little larger) while the form's rating reaches it.
Item {
    id: star

    required property ReviewForm form
    required property int value
    readonly property bool lit: star.form.rating >= star.value

    objectName: "star" + star.value
    implicitWidth: glyph.implicitWidth
    implicitHeight: glyph.implicitHeight

    SymbolImage {
        id: glyph
        anchors.centerIn: parent
        name: star.lit ? "star.fill" : "star"
        size: 26
        color: star.lit ? Theme.yellow : Theme.withOpacity(Theme.secondary, 0.4)
        scale: star.lit ? 1.1 : 1.0
        // A springy settle.
        Behavior on scale {
            enabled: star.WindowActivity.active
            NumberAnimation { duration: 200; easing.type: Easing.OutBack; easing.overshoot: 2.5 }
        }
    }

    MouseArea {
        anchors.fill: parent
        onClicked: star.form.rating = star.value
    }
}
