import QtQuick
import WexloBar.Ui
import WexloBar.Shell

// The popover's sidebar: Monitor and Services, then the three accent tabs, then Settings,
// each group 10 apart, and the footer at the bottom.
Item {
    id: sidebar

    property int selectedTab: PopoverNavigation.Monitor
    // A button was pressed (also the one of the tab already shown).
    signal tabPressed(int tab)

    implicitWidth: 70

    Item {
        id: panel
        objectName: "sidebarPanel"
        anchors.fill: parent
        anchors.margins: 8

        SoftShadow {
            anchors.fill: parent
            cornerRadius: 14
            color: Theme.black
            strength: 0.1
            blurRadius: 5
            offsetY: 2
        }

        Rectangle {
            anchors.fill: parent
            radius: 14
            color: Theme.thinMaterial
        }

        GradientOutline {
            anchors.fill: parent
            radius: 14
            lineWidth: 0.5
            diagonal: false
            colors: [Theme.withOpacity(Theme.white, 0.18), "transparent"]
        }

        Column {
            id: groups
            anchors.top: parent.top
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.topMargin: 10
            anchors.leftMargin: 4
            anchors.rightMargin: 4
            spacing: 0

            Column {
                objectName: "sidebarGroupMain"
                width: parent.width
                spacing: 2
                SidebarButton {
                    objectName: "sidebarButton_monitor"
                    tab: PopoverNavigation.Monitor
                    width: parent.width
                    isSelected: tab === sidebar.selectedTab
                    onAction: sidebar.tabPressed(tab)
                }
                SidebarButton {
                    objectName: "sidebarButton_services"
                    tab: PopoverNavigation.Services
                    width: parent.width
                    isSelected: tab === sidebar.selectedTab
                    onAction: sidebar.tabPressed(tab)
                }
            }

            Item { width: 1; height: 10 }

            Column {
                objectName: "sidebarGroupAccent"
                width: parent.width
                spacing: 2
                SidebarButton {
                    objectName: "sidebarButton_myStack"
                    tab: PopoverNavigation.MyStack
                    width: parent.width
                    isSelected: tab === sidebar.selectedTab
                    onAction: sidebar.tabPressed(tab)
                }
                SidebarButton {
                    objectName: "sidebarButton_history"
                    tab: PopoverNavigation.History
                    width: parent.width
                    isSelected: tab === sidebar.selectedTab
                    onAction: sidebar.tabPressed(tab)
                }
                SidebarButton {
                    objectName: "sidebarButton_digest"
                    tab: PopoverNavigation.Digest
                    width: parent.width
                    isSelected: tab === sidebar.selectedTab
                    onAction: sidebar.tabPressed(tab)
                }
            }

            Item { width: 1; height: 10 }

            SidebarButton {
                    objectName: "sidebarButton_settings"
                    tab: PopoverNavigation.Settings
                    width: parent.width
                    isSelected: tab === sidebar.selectedTab
                    onAction: sidebar.tabPressed(tab)
                }
        }

        SidebarFooter {
            objectName: "sidebarFooter"
            anchors.bottom: parent.bottom
            anchors.bottomMargin: 10
            anchors.horizontalCenter: parent.horizontalCenter
        }
    }
}
