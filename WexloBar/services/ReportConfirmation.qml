import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// The confirmation before a broken status is reported: "Report" sends it, "Cancel" only
// closes. Shown by the Monitor tab for the row that asked.
Popup {
    id: confirmation

    // The row asking; null closes the confirmation.
    property ServiceRowState row: null

    modal: true
    dim: true
    focus: true
    width: Math.min(300, parent ? parent.width - 40 : 300)
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? (parent.height - height) / 2 : 0
    padding: 16
    closePolicy: Popup.CloseOnEscape

    onRowChanged: row ? open() : close()
    // However it closes, the row's confirmation is over.
    onClosed: if (row) row.cancelReport()

    background: Rectangle {
        color: Theme.controlBackground
        radius: 12
        border.width: 0.5
        border.color: Theme.separator
    }

    // A child, not the content item: the content item is built late and its ids would not be.
    ColumnLayout {
        anchors.fill: parent
        spacing: 10

        Text {
            objectName: "reportTitle"
            Layout.fillWidth: true
            text: "Report broken status?"
            textFormat: Text.PlainText
            font: Theme.font(13, Theme.bold)
            color: Theme.primary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        Text {
            objectName: "reportMessage"
            Layout.fillWidth: true
            text: confirmation.row ? confirmation.row.reportMessage : ""
            textFormat: Text.PlainText
            font: Theme.font(11)
            color: Theme.secondary
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Button {
                id: confirmButton
                objectName: "reportConfirmButton"
                Layout.fillWidth: true
                text: "Report"
                contentItem: Text {
                    text: confirmButton.text
                    textFormat: Text.PlainText
                    font: Theme.font(12, Theme.semibold)
                    color: Theme.red
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitHeight: 28
                    radius: 6
                    color: Theme.withOpacity(Theme.white, confirmButton.down ? 0.16 : 0.08)
                }
                onClicked: {
                    const asking = confirmation.row
                    if (asking)
                        asking.report()
                }
            }

            Button {
                id: cancelButton
                objectName: "reportCancelButton"
                Layout.fillWidth: true
                text: "Cancel"
                contentItem: Text {
                    text: cancelButton.text
                    textFormat: Text.PlainText
                    font: Theme.font(12)
                    color: Theme.primary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: Rectangle {
                    implicitHeight: 28
                    radius: 6
                    color: Theme.withOpacity(Theme.white, cancelButton.down ? 0.16 : 0.08)
                }
                onClicked: {
                    const asking = confirmation.row
                    if (asking)
                        asking.cancelReport()
                }
            }
        }
    }
}
