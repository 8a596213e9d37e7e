import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Settings

// The foot of the Settings tab: the logo, the name, the version and "Check for Updates".
Item {
    id: footer

    property string versionText
    signal checkForUpdatesRequested()

    implicitHeight: column.implicitHeight + 32

    OutlinedFill {
        anchors.fill: parent
        radius: 12
    }

    ColumnLayout {
        id: column
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        spacing: 10

        ColumnLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 6

            BrandIcon {
                objectName: "footerLogo"
                Layout.alignment: Qt.AlignHCenter
                Layout.preferredWidth: 52
                Layout.preferredHeight: 52
            }
            Text {
                objectName: "footerName"
                Layout.alignment: Qt.AlignHCenter
                text: "WexloBar"
                textFormat: Text.PlainText
                font: Theme.font(14, Theme.bold)
                color: Theme.primary
            }
            Item {
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: version.implicitWidth + 16
                implicitHeight: version.implicitHeight + 6

                OutlinedFill {
                    anchors.fill: parent
                    radius: height / 2
                    outlineColors: [Theme.withOpacity(Theme.white, 0.14), Theme.withOpacity(Theme.white, 0.04)]
                }
                Text {
                    id: version
                    objectName: "footerVersion"
                    anchors.centerIn: parent
                    text: footer.versionText
                    textFormat: Text.PlainText
                    font: Theme.monospacedFont(10, Theme.medium)
                    color: Theme.secondary
                }
            }
        }

        AbstractButton {
            id: updatesButton
            objectName: "checkForUpdatesButton"
            Layout.alignment: Qt.AlignHCenter
            padding: 0
            background: null
            contentItem: Text {
                text: "Check for Updates"
                textFormat: Text.PlainText
                font: Theme.font(11, Theme.medium)
                color: updatesButton.down ? Theme.primary : Theme.secondary
            }
            onClicked: footer.checkForUpdatesRequested()
        }

        Text {
            objectName: "footerCredit"
            Layout.alignment: Qt.AlignHCenter
            text: "Made for developers who ship"
            textFormat: Text.PlainText
            font: Theme.font(10)
            color: Theme.tertiary
        }
    }
}
