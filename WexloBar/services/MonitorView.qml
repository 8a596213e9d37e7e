import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// The Monitor tab: "Status" with the time since the last refresh and the refresh button, then
// the watched services as cards, or a notice while there is nothing to show. The report
// confirmation and the Incident Pulse sheet of a row are hosted here, above the list.
Item {
    id: root

    required property StatusManager monitor
    readonly property alias controller: controller

    MonitorController {
        id: controller
        monitor: root.monitor
        active: root.WindowActivity.active
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "header"
            Layout.fillWidth: true
            Layout.leftMargin: 14
            Layout.rightMargin: 14
            Layout.topMargin: 10
            Layout.bottomMargin: 6
            spacing: 8

            Text {
                objectName: "title"
                text: "Status"
                textFormat: Text.PlainText
                font: Theme.font(15, Theme.bold)
                color: Theme.primary
            }

            Item { Layout.fillWidth: true }

            // Its digits in equal widths: the time counts up every second without wobbling.
            EqualWidthDigits {
                objectName: "lastRefreshed"
                visible: controller.hasLastRefreshed
                text: controller.lastRefreshedText
                font: Theme.font(10)
                color: Theme.tertiary
            }

            AbstractButton {
                id: refreshButton
                objectName: "refreshButton"
                enabled: !controller.isRefreshing
                hoverEnabled: true
                padding: 0
                implicitWidth: 15
                implicitHeight: 15
                background: null
                onClicked: controller.refreshNow()

                contentItem: Item {
                    BusyIndicator {
                        objectName: "refreshSpinner"
                        visible: controller.isRefreshing
                        running: visible
                        anchors.centerIn: parent
                        width: 22
                        height: 22
                        padding: 0
                        scale: 0.55
                        palette.dark: Theme.secondary
                    }
                    SymbolImage {
                        objectName: "refreshSymbol"
                        visible: !controller.isRefreshing
                        anchors.centerIn: parent
                        name: "arrow.clockwise"
                        size: 12
                        weight: Theme.medium
                        color: Theme.secondary
                    }
                }

                HelpTip {
                    objectName: "refreshButtonHelp"
                    text: "Refresh now"
                    hovered: refreshButton.hovered
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
            opacity: 0.5
        }

        ListView {
            id: list
            objectName: "serviceList"
            visible: controller.showsList
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            spacing: 2
            bottomMargin: 6
            boundsBehavior: Flickable.StopAtBounds
            model: controller.services
            // Cards are built as they scroll into view.
            cacheBuffer: 0
            reuseItems: false
            // No current item: it would keep its card alive off screen.
            currentIndex: -1
            highlightFollowsCurrentItem: false

            ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

            delegate: ServiceCard {
                required property string name
                objectName: "card:" + name
                x: 4
                width: ListView.view.width - 8
            }

            // Services that come, go or change places move with a short spring-like ease.
            add: Transition {
                NumberAnimation { property: "opacity"; from: 0; to: 1; duration: 350; easing.type: Easing.OutCubic }
                NumberAnimation { property: "scale"; from: 0.96; to: 1; duration: 350; easing.type: Easing.OutBack; easing.overshoot: 0.6 }
            }
            remove: Transition {
                NumberAnimation { property: "opacity"; to: 0; duration: 350; easing.type: Easing.OutCubic }
            }
            move: Transition {
                NumberAnimation { properties: "x,y"; duration: 350; easing.type: Easing.OutBack; easing.overshoot: 0.6 }
            }
            displaced: Transition {
                NumberAnimation { properties: "x,y"; duration: 350; easing.type: Easing.OutBack; easing.overshoot: 0.6 }
                NumberAnimation { property: "opacity"; to: 1; duration: 350 }
                NumberAnimation { property: "scale"; to: 1; duration: 350 }
            }
        }

        Item {
            objectName: "unreachable"
            visible: !controller.showsList
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                anchors.centerIn: parent
                spacing: 10

                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    name: "wifi.slash"
                    size: 26
                    color: Theme.tertiary
                }
                Text {
                    objectName: "unreachableText"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Could not reach status server"
                    textFormat: Text.PlainText
                    font: Theme.font(12)
                    color: Theme.secondary
                }
            }
        }
    }

    ReportConfirmation {
        objectName: "reportConfirmation"
        row: controller.confirmingRow
    }

    PulseSheet {
        objectName: "pulseSheet"
        row: controller.pulseRow
        myStack: controller.myStack
    }
}
