import QtQuick
import QtQuick.Layouts
import WexloBar.Ui

// The strip across the top of the popover while the status data cannot be trusted: how old
// the shown data is, and a restart of the application.
Rectangle {
    id: banner

    // True when the proxy's data is too old; false when the last refresh failed.
    property bool stale: false
    // The time of day of the last successful refresh, or "unknown".
    property string lastDataTime: "unknown"

    implicitHeight: row.implicitHeight + 14
    color: Theme.thinMaterial

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 7
        anchors.bottomMargin: 7
        spacing: 8

        SymbolImage {
            objectName: "proxyBannerSymbol"
            name: banner.stale ? "clock.badge.exclamationmark" : "wifi.slash"
            size: 12
            color: Theme.secondary
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: 1
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true

            Text {
                objectName: "proxyBannerTitle"
                text: banner.stale ? "Status data may be outdated" : "Connection issue"
                textFormat: Text.PlainText
                font: Theme.font(11, Theme.semibold)
                color: Theme.primary
            }
            Text {
                objectName: "proxyBannerDetail"
                text: "Showing data from " + banner.lastDataTime
                textFormat: Text.PlainText
                font: Theme.font(10)
                color: Theme.secondary
            }
        }

        Text {
            objectName: "restartButton"
            text: "Restart"
            textFormat: Text.PlainText
            font: Theme.font(10, Theme.medium)
            color: restartArea.containsMouse ? Theme.primary : Theme.secondary
            Layout.alignment: Qt.AlignVCenter

            MouseArea {
                id: restartArea
                anchors.fill: parent
                anchors.margins: -4
                hoverEnabled: true
                onClicked: PopoverActions.requestRestart()
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.separator
        opacity: 0.5
    }
}
