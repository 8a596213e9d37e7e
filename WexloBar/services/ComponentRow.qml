import QtQuick
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// One affected component: its status colour, its name and its status label.
RowLayout {
    id: component

    property string name
    property string tone: "gray"
    property string label

    spacing: 6

    Rectangle {
        objectName: "componentDot"
        implicitWidth: 5
        implicitHeight: 5
        radius: 2.5
        color: Theme[component.tone]
    }

    MarqueeText {
        objectName: "componentName"
        Layout.fillWidth: true
        text: component.name
        font: Theme.font(11)
        color: Theme.secondary
    }

    Text {
        objectName: "componentStatus"
        text: component.label
        textFormat: Text.PlainText
        font: Theme.font(10)
        color: Theme.withOpacity(Theme[component.tone], 0.8)
    }
}
