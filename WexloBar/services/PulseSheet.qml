import QtQuick
import QtQuick.Controls
import WexloBar.Ui
import WexloBar.Insights
import WexloBar.Services

// The Incident Pulse sheet for the row that asked, made anew for every presentation.
Popup {
    id: sheet

    // The row whose sheet is shown; null closes it.
    property ServiceRowState row: null
    property var myStack: []
    readonly property Item content: loader.item

    modal: true
    dim: true
    padding: 0
    width: Math.min(340, parent ? parent.width - 20 : 340)
    height: Math.min(loader.implicitHeight, parent ? parent.height - 20 : 480)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The sheet's own fill is translucent; the list must not show through it.
    background: Rectangle {
        color: Theme.windowBackground
        radius: 12
    }

    onRowChanged: row ? open() : close()
    // However it closes, the row's sheet is over.
    onClosed: if (row) row.closePulse()

    contentItem: Flickable {
        clip: true
        contentWidth: width
        contentHeight: loader.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        Loader {
            id: loader
            width: parent.width
            active: sheet.opened || sheet.visible
            sourceComponent: IncidentPulseView {
                objectName: "incidentPulseView"
                width: loader.width
                serviceName: sheet.row ? sheet.row.name : ""
                serviceStatus: sheet.row ? sheet.row.status : ""
                serviceMessage: sheet.row ? sheet.row.message : ""
                serviceIncidentURL: sheet.row ? sheet.row.incidentURL : ""
                myStack: sheet.myStack
                onDismissRequested: sheet.close()
            }
        }
    }
}
