import QtQuick
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Shell

// Above the Monitor tab, in orange, while alerts are on but no desktop notification service
// answers on the session bus. Its close button only hides it until the next opening of the
// popover, which asks the bus again; nothing here can start a service.
TipCard {
    objectName: "permissionTipCard"
    accent: Theme.orange
    symbol: "bell.slash"

    Text {
        objectName: "permissionTitle"
        text: "Notifications are blocked"
        textFormat: Text.PlainText
        font: Theme.font(11, Theme.semibold)
        color: Theme.primary
        Layout.fillWidth: true
    }

    Text {
        objectName: "permissionBody"
        text: "WexloBar can't send alerts because no desktop notification service is running. Start one in your desktop session."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.font(10)
        color: Theme.secondary
        Layout.fillWidth: true
    }

    Text {
        objectName: "permissionNote"
        text: "WexloBar checks again each time you open it."
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: Theme.font(9)
        color: Theme.tertiary
        Layout.fillWidth: true
        Layout.topMargin: 1
    }
}
