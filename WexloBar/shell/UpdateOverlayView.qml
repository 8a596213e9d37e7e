import QtQuick
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Shell

// Laid over the whole popover while an update is required: a dimmed backdrop that takes every
// click and a card with the release notes, "Download Update" and "Quit App".
Item {
    id: overlay

    property string downloadURL
    // Shown as they come, never as markup; may be empty.
    property string notes

    implicitWidth: 380
    implicitHeight: 500

    Rectangle {
        objectName: "overlayDimming"
        anchors.fill: parent
        color: Theme.withOpacity(Theme.black, 0.45)
    }

    // Nothing under the overlay answers the pointer.
    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        acceptedButtons: Qt.AllButtons
        onWheel: (wheel) => wheel.accepted = true
    }

    Item {
        id: cardArea
        objectName: "overlayCard"
        width: 260
        height: content.implicitHeight
        anchors.centerIn: parent

        SoftShadow {
            anchors.fill: parent
            cornerRadius: 16
            color: Theme.black
            strength: 0.2
            blurRadius: 24
            offsetY: 8
        }

        Rectangle {
            anchors.fill: parent
            radius: 16
            // The regular material, made opaque over the dimmed popover so the card reads.
            color: Qt.tint(Theme.windowBackground, Theme.regularMaterial)
            border.width: 0.5
            border.color: Theme.separator
        }

        ColumnLayout {
            id: content
            width: parent.width
            spacing: 0

            Rectangle {
                objectName: "overlayIcon"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 24
                implicitWidth: 56
                implicitHeight: 56
                radius: 28
                color: Theme.withOpacity(Theme.indigo, 0.12)

                SymbolImage {
                    anchors.centerIn: parent
                    name: "arrow.down.circle.fill"
                    size: 28
                    weight: Theme.semibold
                    color: Theme.indigo
                }
            }

            ColumnLayout {
                Layout.topMargin: 14
                Layout.fillWidth: true
                spacing: 6

                Text {
                    objectName: "overlayTitle"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    text: "Update Required"
                    textFormat: Text.PlainText
                    font: Theme.font(15, Theme.bold)
                    color: Theme.primary
                }

                Text {
                    objectName: "overlayNotes"
                    visible: overlay.notes.length > 0
                    Layout.fillWidth: true
                    Layout.leftMargin: 8
                    Layout.rightMargin: 8
                    text: overlay.notes
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    font: Theme.font(12)
                    color: Theme.secondary
                }
            }

            Rectangle {
                objectName: "overlayDivider"
                Layout.fillWidth: true
                Layout.topMargin: 18
                Layout.bottomMargin: 18
                implicitHeight: 1
                color: Theme.separator
            }

            ColumnLayout {
                Layout.fillWidth: true
                Layout.leftMargin: 18
                Layout.rightMargin: 18
                Layout.bottomMargin: 20
                spacing: 8

                Rectangle {
                    objectName: "downloadUpdateButton"
                    Layout.fillWidth: true
                    implicitHeight: downloadRow.implicitHeight + 10
                    radius: 6
                    color: downloadArea.pressed ? Qt.darker(Theme.indigo, 1.2) : Theme.indigo

                    Row {
                        id: downloadRow
                        anchors.centerIn: parent
                        spacing: 6

                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: "arrow.down.to.line"
                            size: 12
                            weight: Theme.semibold
                            color: Theme.white
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: "Download Update"
                            textFormat: Text.PlainText
                            font: Theme.font(13, Theme.semibold)
                            color: Theme.white
                        }
                    }

                    MouseArea {
                        id: downloadArea
                        anchors.fill: parent
                        onClicked: PopoverActions.openDownload(overlay.downloadURL)
                    }
                }

                Text {
                    objectName: "quitAppButton"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Quit App"
                    textFormat: Text.PlainText
                    font: Theme.font(11)
                    color: quitArea.containsMouse ? Theme.secondary : Theme.tertiary

                    MouseArea {
                        id: quitArea
                        anchors.fill: parent
                        anchors.margins: -4
                        hoverEnabled: true
                        onClicked: PopoverActions.quitApplication()
                    }
                }
            }
        }
    }
}
