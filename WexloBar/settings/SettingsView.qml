import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Settings

// The Settings tab: one scrolling column of cards. Every setting is the status manager's; the
// controls show it and ask for changes, and store nothing themselves. The user's requests
// reload at every appearance of the tab (each build, and each re-show of the popover with the
// tab selected); "My Service Requests" shows only while that list is not empty.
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

                SettingsCard {
                    objectName: "monitoringCard"
                    Layout.fillWidth: true
                    title: "Monitoring"
                    icon: "timer"
                    iconColor: Theme.blue

                    SettingsRow {
                        Layout.fillWidth: true
                        label: "Refresh interval"
                        isLast: true

                        SettingsPicker {
                            objectName: "refreshIntervalPicker"
                            model: controller.intervalLabels
                            currentIndex: controller.intervalIndex
                            // Only a choice of the user's is written.
                            onActivated: (index) => controller.chooseInterval(index)
                        }
                    }
                }

                SettingsCard {
                    objectName: "alertsCard"
                    Layout.fillWidth: true
                    title: "Alerts"
                    icon: "bell.badge.fill"
                    iconColor: Theme.orange

                    SettingsRow {
                        Layout.fillWidth: true
                        label: "Desktop notifications"

                        SettingsSwitch {
                            objectName: "desktopNotificationsSwitch"
                            checked: root.monitor.notificationsEnabled
                            onClicked: controller.switchDesktopNotifications(!checked)
                        }
                    }
                    SettingsRow {
                        Layout.fillWidth: true
                        label: "WexloAlert popover"
                        isLast: true

                        SettingsSwitch {
                            objectName: "alertPopoverSwitch"
                            checked: root.monitor.notificationsEnabled
                            onClicked: root.monitor.notificationsEnabled = !checked
                        }
                    }
                }

                WebhookProSection {
                    objectName: "webhookCard"
                    Layout.fillWidth: true
                    monitor: root.monitor
                }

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

                SettingsCard {
                    objectName: "systemCard"
                    Layout.fillWidth: true
                    title: "System"
                    icon: "gearshape.fill"
                    iconColor: Theme.secondary

                    SettingsRow {
                        Layout.fillWidth: true
                        label: "Launch at login"
                        isLast: true

                        SettingsSwitch {
                            objectName: "launchAtLoginSwitch"
                            checked: root.monitor.launchAtLogin
                            onClicked: root.monitor.launchAtLogin = !checked
                        }
                    }
                }

                SettingsCard {
                    objectName: "supportCard"
                    Layout.fillWidth: true
                    title: "Support"
                    icon: "questionmark.circle.fill"
                    iconColor: Theme.purple

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6

                        SettingsActionButton {
                            objectName: "contactSupportButton"
                            title: "Contact Support"
                            symbol: "envelope"
                            onClicked: controller.contactSupport()
                        }
                        SettingsActionButton {
                            objectName: "leaveReviewButton"
                            title: "Leave a Review"
                            symbol: "star.fill"
                            symbolColor: Theme.yellow
                            fill: Theme.withOpacity(Theme.yellow, 0.04)
                            outlineColors: [Theme.withOpacity(Theme.yellow, 0.18), Theme.withOpacity(Theme.yellow, 0.18)]
                            onClicked: controller.leaveReview()
                        }
                    }
                }

                SettingsCard {
                    objectName: "actionsCard"
                    Layout.fillWidth: true
                    title: "Actions"
                    icon: "ellipsis.circle.fill"
                    iconColor: Theme.gray

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6

                        SettingsActionButton {
                            objectName: "restartButton"
                            title: "Restart WexloBar"
                            symbol: "arrow.clockwise"
                            onClicked: controller.restartApplication()
                        }
                        SettingsActionButton {
                            objectName: "quitButton"
                            title: "Quit WexloBar"
                            symbol: "power"
                            foreground: Theme.withOpacity(Theme.red, 0.85)
                            fill: Theme.withOpacity(Theme.red, 0.05)
                            outlineColors: [Theme.withOpacity(Theme.red, 0.2), Theme.withOpacity(Theme.red, 0.2)]
                            onClicked: controller.quitApplication()
                        }
                    }
                }

                SettingsFooter {
                    objectName: "settingsFooter"
                    Layout.fillWidth: true
                    versionText: controller.versionText
                    onCheckForUpdatesRequested: controller.checkForUpdates()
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
