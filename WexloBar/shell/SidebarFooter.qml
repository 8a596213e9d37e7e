import QtQuick
import WexloBar.Ui
import WexloBar.Shell

// The foot of the sidebar: the breathing logo, the application's name and its version.
Item {
    id: footer

    // The running version; "v" stands alone without one.
    property string version: BundleInfo.shortVersion

    implicitWidth: column.implicitWidth
    implicitHeight: column.implicitHeight + 4

    Column {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 3

        BreathingLogo {
            objectName: "breathingLogo"
            anchors.horizontalCenter: parent.horizontalCenter
        }

        Text {
            objectName: "appName"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "WexloBar"
            textFormat: Text.PlainText
            font: Theme.font(8, Theme.semibold)
            color: Theme.withOpacity(Theme.purple, 0.8)
        }

        Text {
            objectName: "appVersion"
            anchors.horizontalCenter: parent.horizontalCenter
            text: "v" + footer.version
            textFormat: Text.PlainText
            font: Theme.font(7, Theme.regular)
            color: Theme.quaternary
        }
    }
}
