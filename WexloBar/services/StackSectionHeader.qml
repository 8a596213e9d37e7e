import QtQuick
import WexloBar.Ui

// A category's header in the My Stack sheet, its name as written, on an opaque fill so that
// rows scrolling under the pinned header do not show through.
Rectangle {
    id: header

    property string name

    implicitHeight: label.implicitHeight + 10
    color: Theme.windowBackground

    Rectangle {
        anchors.fill: parent
        color: Theme.regularMaterial
    }

    Text {
        id: label
        objectName: "sectionName"
        x: 14
        y: 5
        width: header.width - 28
        text: header.name
        textFormat: Text.PlainText
        font: Theme.font(9, Theme.semibold, 0.4)
        color: Theme.secondary
        elide: Text.ElideRight
    }
}
