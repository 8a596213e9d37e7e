import QtQuick
import QtQuick.Controls
import WexloBar.Ui

// A suggestion of the question box: a purple capsule with its label.
AbstractButton {
    id: chip

    property string label

    leftPadding: 9
    rightPadding: 9
    topPadding: 5
    bottomPadding: 5

    background: Rectangle {
        radius: height / 2
        color: Theme.withOpacity(Theme.purple, 0.08)
        border.width: 0.5
        border.color: Theme.withOpacity(Theme.purple, 0.18)
    }
    contentItem: Text {
        text: chip.label
        textFormat: Text.PlainText
        font: Theme.font(10, Theme.medium)
        color: Theme.purple
    }
}
