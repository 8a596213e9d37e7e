import QtQuick

// Stands in for the cards the popover lays in its slots: it takes what a card takes and
// raises what a card raises.
Rectangle {
    property QtObject monitor: null
    property var tip
    signal dismissed()
    signal actionTriggered(string action)

    objectName: "cardProbe"
    implicitHeight: 40
    color: "#405060"
}
