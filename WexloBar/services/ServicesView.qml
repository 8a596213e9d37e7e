import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// The Services tab: how many services are watched, with "All" and "None" and the minimum of
// ten; the search field; then the ranked results while it has text, else the catalogue of all
// services by category, one section open at a time ("Cloud & Hosting" when the tab is made).
Item {
    id: root
    objectName: "servicesView"

    required property StatusManager monitor
    readonly property alias controller: controller

    ServicesController {
        id: controller
        monitor: root.monitor
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            spacing: 8

            Text {
                objectName: "watching"
                text: controller.watchingText
                textFormat: Text.PlainText
                font: Theme.font(12, Theme.semibold)
                color: Theme.secondary
            }

            Item { Layout.fillWidth: true }

            Row {
                objectName: "minimumNote"
                visible: controller.atMinimum
                spacing: 3

                SymbolImage {
                    anchors.verticalCenter: parent.verticalCenter
                    name: "lock.fill"
                    size: 10
                    color: Theme.orange
                }
                Text {
                    objectName: "minimumText"
                    anchors.verticalCenter: parent.verticalCenter
                    text: controller.minimumText
                    textFormat: Text.PlainText
                    font: Theme.font(11)
                    color: Theme.orange
                }
            }

            TextAction {
                objectName: "enableAll"
                text: "All"
                helpText: "Enable all services"
                onTriggered: controller.enableAll()
            }

            Text {
                text: "·"
                textFormat: Text.PlainText
                font: Theme.font(11)
                color: Theme.quaternary
            }

            TextAction {
                objectName: "disableAll"
                text: "None"
                helpText: "Disable all except minimum 10"
                active: !controller.atMinimum
                onTriggered: controller.disableAll()
            }
        }

        ServiceSearchBar {
            objectName: "searchBar"
            Layout.fillWidth: true
            text: controller.searchText
            onEdited: (text) => controller.searchText = text
            onCleared: controller.clearSearch()
        }

        Divider {
            Layout.fillWidth: true
        }

        SearchResultsList {
            objectName: "searchResults"
            visible: controller.isSearching
            Layout.fillWidth: true
            Layout.fillHeight: true
            results: controller.results
        }

        ListView {
            id: catalogue
            objectName: "catalogue"
            visible: !controller.isSearching
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            boundsBehavior: Flickable.StopAtBounds
            model: controller.catalogue
            reuseItems: false
            currentIndex: -1
            highlightFollowsCurrentItem: false
            onContentYChanged: controller.catalogueScrolled(contentY - originY)

            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            delegate: CatalogueEntry {
                objectName: (isHeader ? "section:" : "row:") + name
                width: ListView.view.width
            }

            // A section opens and closes with a short ease, as its rows come and go.
            add: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 280; easing.type: Easing.OutCubic }
            }
            remove: Transition {
                NumberAnimation { property: "opacity"; to: 0; duration: 280; easing.type: Easing.OutCubic }
            }
            displaced: Transition {
                NumberAnimation { property: "y"; duration: 280; easing.type: Easing.OutCubic }
                NumberAnimation { property: "opacity"; to: 1; duration: 280 }
            }
        }
    }
}
