import QtQuick
import QtQuick.Controls
import WexloBar.Ui
import WexloBar.Services

// The Incident Pulse sheet for the row that asked, made anew for every presentation: 340 wide,
// centred across the popover window and hanging from its top, above the tab and its sidebar
// alike. The analysis view belongs to the insights module; it is built from its compiled-in
// file, as the popover builds its tabs, so this module does not depend on that one.
Popup {
    id: sheet

    // The row whose sheet is shown; null closes it.
    property ServiceRowState row: null
    property var myStack: []
    readonly property Item content: loader.item as Item
    readonly property url pulseView: "qrc:/WexloBar/Insights/IncidentPulseView.qml"

    // The window's overlay, not the tab: the tab beside the sidebar is narrower than the sheet.
    parent: Overlay.overlay
    modal: true
    dim: true
    padding: 0
    // Its gap to the window's top, and the least one to its bottom.
    readonly property int edgeMargin: 10
    width: Math.min(340, parent ? parent.width : 340)
    height: Math.min(loader.implicitHeight, parent ? parent.height - 2 * edgeMargin : 480)
    x: parent ? Math.round((parent.width - width) / 2) : 0
    // A sheet hangs from the top: as the analysis arrives the sheet grows downwards, and its
    // close button stays where the pointer aimed; past the window's bottom it scrolls.
    y: edgeMargin
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside
    // The sheet's own fill is translucent; the list must not show through it.
    background: Rectangle {
        color: Theme.windowBackground
        radius: 12
    }

    // Another row's request replaces the sheet shown, with a view of its own.
    onRowChanged: {
        if (!row)
            close()
        else if (opened)
            loader.present()
        else
            open()
    }
    onAboutToShow: loader.present()
    // However it closes, the row's sheet is over.
    onClosed: {
        loader.source = ""
        if (row)
            row.closePulse()
    }

    // A child, not the content item: the content item is built late and its ids would not be.
    Flickable {
        anchors.fill: parent
        clip: true
        contentWidth: width
        contentHeight: loader.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        Loader {
            id: loader
            width: parent.width

            function present() {
                setSource(sheet.pulseView, {
                    objectName: "incidentPulseView",
                    width: loader.width,
                    serviceName: sheet.row ? sheet.row.name : "",
                    serviceStatus: sheet.row ? sheet.row.status : "",
                    serviceMessage: sheet.row ? sheet.row.message : "",
                    serviceIncidentURL: sheet.row ? sheet.row.incidentURL : "",
                    myStack: sheet.myStack
                })
            }

            // The row's values as they change while the sheet shows.
            Binding { target: loader.item; when: loader.item !== null; property: "width"; value: loader.width }
            Binding { target: loader.item; when: loader.item !== null; property: "serviceStatus"; value: sheet.row ? sheet.row.status : "" }
            Binding { target: loader.item; when: loader.item !== null; property: "serviceMessage"; value: sheet.row ? sheet.row.message : "" }
            Binding { target: loader.item; when: loader.item !== null; property: "serviceIncidentURL"; value: sheet.row ? sheet.row.incidentURL : "" }
            Binding { target: loader.item; when: loader.item !== null; property: "myStack"; value: sheet.myStack }
            Connections {
                target: loader.item
                ignoreUnknownSignals: true
                function onDismissRequested() { sheet.close() }
            }
        }
    }
}
