import QtQuick
import QtQuick.Controls
import WexloBar.Ui

// A switch that only asks: a click emits clicked() and flips nothing itself, so `checked`
// stays bound to the setting it shows and turns on only once the setting does.
Switch {
    id: control

    checkable: false
    padding: 0
    spacing: 0
    text: ""
    // Only the indicator: there is no label.
    implicitWidth: implicitIndicatorWidth + leftPadding + rightPadding
    implicitHeight: implicitIndicatorHeight + topPadding + bottomPadding

    indicator: Rectangle {
        implicitWidth: 30
        implicitHeight: 18
        x: control.leftPadding
        y: control.topPadding + (control.availableHeight - height) / 2
        radius: height / 2
        color: control.checked ? Theme.blue : Theme.withOpacity(Theme.white, 0.16)

        Rectangle {
            width: 14
            height: 14
            radius: 7
            y: 2
            x: control.checked ? parent.width - width - 2 : 2
            color: control.down ? Theme.withOpacity(Theme.white, 0.8) : Theme.white
        }
    }
    contentItem: Item {}
}
