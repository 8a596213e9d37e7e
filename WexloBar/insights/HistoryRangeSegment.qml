import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui

// One segment of the range picker.
AbstractButton {
    id: segment

    property string label
    property bool selected: false

    objectName: "rangeSegment:" + label
    Layout.fillWidth: true
    Layout.fillHeight: true
    hoverEnabled: true

    background: Rectangle {
        radius: 5
        color: segment.selected ? Theme.withOpacity(Theme.white, 0.16)
            : segment.hovered ? Theme.withOpacity(Theme.white, 0.05) : "transparent"
    }
    contentItem: Text {
        text: segment.label
        textFormat: Text.PlainText
        horizontalAlignment: Text.AlignHCenter
        verticalAlignment: Text.AlignVCenter
        font: Theme.font(11, segment.selected ? Theme.medium : Theme.regular)
        color: segment.selected ? Theme.primary : Theme.secondary
    }
}
