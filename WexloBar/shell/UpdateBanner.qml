import QtQuick
import QtQuick.Layouts
import WexloBar.Ui

// The strip below the proxy banner while a newer version is available: its release notes on
// one line, a download button and a dismiss button.
Rectangle {
    id: banner

    property string downloadURL
    // Shown as they come, never as markup.
    property string notes
    signal dismissRequested()

    implicitHeight: row.implicitHeight + 16
    // Orange at 10 % over the popover's backdrop.
    color: Theme.withOpacity(Theme.orange, 0.1)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        anchors.topMargin: 8
        anchors.bottomMargin: 8
        spacing: 8

        SymbolImage {
            name: "arrow.down.circle.fill"
            size: 13
            color: Theme.orange
            Layout.alignment: Qt.AlignVCenter
        }

        ColumnLayout {
            spacing: 1
            Layout.alignment: Qt.AlignVCenter
            Layout.fillWidth: true

            Text {
                objectName: "updateBannerTitle"
                text: "Update available"
                textFormat: Text.PlainText
                font: Theme.font(11, Theme.semibold)
                color: Theme.primary
            }
            Text {
                objectName: "updateBannerNotes"
                visible: banner.notes.length > 0
                text: banner.notes
                textFormat: Text.PlainText
                font: Theme.font(10)
                color: Theme.secondary
                maximumLineCount: 1
                elide: Text.ElideRight
                Layout.fillWidth: true
            }
        }

        Rectangle {
            objectName: "downloadButton"
            implicitWidth: downloadLabel.implicitWidth + 12
            implicitHeight: downloadLabel.implicitHeight + 4
            radius: 4
            color: downloadArea.pressed ? Qt.darker(Theme.orange, 1.2) : Theme.orange
            Layout.alignment: Qt.AlignVCenter

            Text {
                id: downloadLabel
                anchors.centerIn: parent
                text: "Download"
                textFormat: Text.PlainText
                font: Theme.font(10, Theme.medium)
                color: Theme.white
            }
            MouseArea {
                id: downloadArea
                anchors.fill: parent
                onClicked: PopoverActions.openDownload(banner.downloadURL)
            }
        }

        SymbolImage {
            objectName: "dismissUpdateButton"
            name: "xmark"
            size: 9
            weight: Theme.semibold
            color: dismissArea.containsMouse ? Theme.primary : Theme.secondary
            Layout.alignment: Qt.AlignVCenter

            MouseArea {
                id: dismissArea
                anchors.fill: parent
                anchors.margins: -4
                hoverEnabled: true
                onClicked: banner.dismissRequested()
            }
        }
    }

    Rectangle {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        height: 1
        color: Theme.separator
    }
}
