import QtQuick
import WexloBar.Ui

// Stands in for a tab's view: it takes the monitor as the real views do and has a state of
// its own that a test can change to see whether the view was built anew.
Rectangle {
    required property StatusManager monitor
    property int localState: 0

    objectName: "tabProbe"
    color: "#203040"
}
