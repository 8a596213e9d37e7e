import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Settings

// The Settings tab: one scrolling column of cards. The user's requests reload at every
// appearance of the tab (each build, and each re-show of the popover with the tab selected);
// "My Service Requests" shows only while that list is not empty.
Item {
    id: root

    required property StatusManager monitor
    readonly property alias controller: controller

    SettingsController {
        id: controller
        monitor: root.monitor
    }

    ViewAppearance {
        active: root.WindowActivity.active
        onAppeared: controller.loadRequests()
    }

    ScrollView {
        id: scroll
        objectName: "settingsScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        Item {
            width: scroll.availableWidth
            implicitHeight: column.implicitHeight + 24

            ColumnLayout {
                id: column
                objectName: "settingsColumn"
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 10

                ProSection {
                    objectName: "requestServiceCard"
                    Layout.fillWidth: true
                    title: "Request a Service"
                    icon: "plus.circle.fill"

                    AbstractButton {
                        id: newRequestButton
                        objectName: "newRequestButton"
                        padding: 0
                        background: null
                        onClicked: controller.openRequestSheet()

                        contentItem: RowLayout {
                            spacing: 4
                            SymbolImage {
                                name: "plus"
                                size: 10
                                color: newRequestButton.down ? Qt.darker(Theme.blue, 1.3) : Theme.blue
                            }
                            Text {
                                text: "New Request"
                                textFormat: Text.PlainText
                                font: Theme.font(12)
                                color: newRequestButton.down ? Qt.darker(Theme.blue, 1.3) : Theme.blue
                            }
                        }
                    }
                }

                ProSection {
                    objectName: "myRequestsCard"
                    Layout.fillWidth: true
                    visible: controller.requests.count > 0
                    title: "My Service Requests"
                    icon: "tray.and.arrow.up.fill"

                    ServiceRequestRows {
                        Layout.fillWidth: true
                        requests: controller.requests
                    }
                }

                Item {
                    Layout.fillWidth: true
                    Layout.fillHeight: true
                    Layout.minimumHeight: 4
                }
            }
        }
    }

    CustomServiceRequestSheet {
        objectName: "requestSheet"
        model: controller.requestSheet
        onDismissRequested: controller.closeRequestSheet()
    }
}
