import QtQuick
import WexloBar.Ui

// Stands in for the cards the popover lays in its slots: it takes what a card takes and
// raises what a card raises.
Rectangle {
    property StatusManager monitor: null
    property var tip
    signal dismissed()
    signal actionTriggered(string action)

    objectName: "cardProbe"
    implicitHeight: 40
    color: "#405060"
}
