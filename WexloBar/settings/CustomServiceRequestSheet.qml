import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Settings

// The sheet in which the user asks for a service the catalogue lacks: a modal card inside the
// popover window (a window of its own would take the focus and close the popover). Each
// presentation has a model of its own, so it opens with empty fields. Cancel or Escape closes
// it; a click outside does not, and Return submits nothing: only the Submit button does.
Popup {
    id: sheet

    // The presentation's model; null closes the sheet.
    property RequestSheetModel model: null
    readonly property bool sent: sheet.model !== null && sheet.model.submitState === RequestSheetModel.Sent
    readonly property bool failed: sheet.model !== null && sheet.model.submitState === RequestSheetModel.Error
    readonly property bool submitting: sheet.model !== null && sheet.model.submitState === RequestSheetModel.Submitting

    // Cancel, Escape: the presenter ends the presentation.
    signal dismissRequested()

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    width: 300
    padding: 20
    contentHeight: form.implicitHeight
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    closePolicy: Popup.CloseOnEscape

    onModelChanged: {
        if (sheet.model) {
            open()
        } else {
            close()
        }
    }
    onClosed: {
        if (sheet.model)
            sheet.dismissRequested()
    }

    background: Rectangle {
        color: Theme.windowBackground
        radius: 12
        border.width: 0.5
        border.color: Theme.separator
    }

    // A child, not the content item: the content item is built late and its ids would not be.
    ColumnLayout {
        id: form
        anchors.fill: parent
        spacing: 16

        Text {
            objectName: "sheetTitle"
            text: "Request Custom Service"
            textFormat: Text.PlainText
            font: Theme.font(14, Theme.semibold)
            color: Theme.primary
        }

        SheetField {
            id: nameField
            Layout.fillWidth: true
            label: "Service name"
            fieldObjectName: "serviceNameField"
            placeholderText: "e.g. Datadog, PagerDuty…"
            // The model keeps what can be stored; the field shows that.
            text: sheet.model ? sheet.model.serviceName : ""
            onTextChanged: {
                if (sheet.model)
                    sheet.model.serviceName = text
            }
        }

        SheetField {
            id: urlField
            Layout.fillWidth: true
            label: "Status page URL"
            fieldObjectName: "statusPageURLField"
            placeholderText: "https://status.example.com"
            text: sheet.model ? sheet.model.statusPageURL : ""
            onTextChanged: {
                if (sheet.model)
                    sheet.model.statusPageURL = text
            }
        }

        RowLayout {
            objectName: "sheetStatus"
            visible: sheet.sent || sheet.failed
            spacing: 4

            SymbolImage {
                name: sheet.sent ? "checkmark.circle.fill" : "exclamationmark.circle.fill"
                size: 11
                color: sheet.sent ? Theme.green : Theme.orange
            }
            Text {
                objectName: "sheetStatusText"
                text: sheet.sent ? "Request submitted — thanks!" : "Failed to submit. Try again."
                textFormat: Text.PlainText
                font: Theme.font(11)
                color: sheet.sent ? Theme.green : Theme.orange
            }
        }

        RowLayout {
            Layout.fillWidth: true
            spacing: 8

            Item { Layout.fillWidth: true }

            Button {
                id: cancelButton
                objectName: "sheetCancelButton"
                text: "Cancel"
                flat: true
                padding: 4
                contentItem: Text {
                    text: cancelButton.text
                    textFormat: Text.PlainText
                    font: Theme.font(12)
                    color: Theme.secondary
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                background: null
                onClicked: sheet.dismissRequested()
            }

            Button {
                id: submitButton
                objectName: "sheetSubmitButton"
                text: "Submit"
                enabled: sheet.model !== null && sheet.model.canSubmit

                TextMetrics {
                    id: submitMetrics
                    font: Theme.font(12, Theme.medium)
                    text: submitButton.text
                }

                leftPadding: 10
                rightPadding: 10
                topPadding: 3
                bottomPadding: 3
                contentItem: Item {
                    implicitWidth: sheet.submitting ? 36 : submitMetrics.advanceWidth
                    implicitHeight: submitMetrics.height

                    Text {
                        anchors.centerIn: parent
                        visible: !sheet.submitting
                        text: submitButton.text
                        textFormat: Text.PlainText
                        font: submitMetrics.font
                        color: Theme.white
                    }
                    BusyIndicator {
                        objectName: "sheetSubmitSpinner"
                        anchors.centerIn: parent
                        visible: sheet.submitting
                        running: visible && submitButton.WindowActivity.active
                        width: 20
                        height: 20
                        padding: 0
                        scale: 0.65
                        palette.dark: Theme.white
                    }
                }
                background: Rectangle {
                    implicitHeight: 22
                    radius: 5
                    color: submitButton.down ? Qt.darker(Theme.blue, 1.2) : Theme.blue
                    opacity: submitButton.enabled ? 1 : 0.45
                }
                onClicked: {
                    if (sheet.model)
                        sheet.model.submit()
                }
            }
        }
    }
}
