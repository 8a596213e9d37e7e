import QtQuick
import WexloBar.Ui

// A plain text that reacts to a click, with its help text: the header's "All" and "None".
// While not `active` it is dimmed and a click does nothing.
Text {
    id: action

    property string helpText
    property bool active: true
    readonly property bool hovered: area.containsMouse
    signal triggered()

    textFormat: Text.PlainText
    font: Theme.font(11)
    color: active ? Theme.secondary : Theme.quaternary

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onClicked: {
            if (action.active)
                action.triggered()
        }
    }

    HelpTip {
        objectName: action.objectName.length > 0 ? action.objectName + "Help" : ""
        text: action.helpText
        hovered: action.hovered
    }
}
