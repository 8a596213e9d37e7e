import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Settings

// The webhook card: the address field with Save, and once an address is saved the test send
// with its outcome, the trigger picker with its checklist and the payload note. The draft is
// taken from the saved address at every appearance. Return in the field saves nothing.
ProSection {
    id: card

    required property StatusManager monitor
    readonly property alias section: section
    readonly property bool sending: section.testState === WebhookSectionController.Sending

    title: "Webhooks"
    icon: "arrow.up.left.and.arrow.down.right"

    WebhookSectionController {
        id: section
        monitor: card.monitor
    }

    ViewAppearance {
        active: card.WindowActivity.active
        onAppeared: section.reload()
    }

    ColumnLayout {
        Layout.fillWidth: true
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            spacing: 6

            TextField {
                id: addressField
                objectName: "webhookAddressField"
                Layout.fillWidth: true
                // The field is the draft, as the controller keeps it (what can be stored); only a
                // reload puts the saved address back in.
                text: section.draftURL
                onTextChanged: section.draftURL = text
                placeholderText: "https://hooks.example.com/..."
                font: Theme.monospacedFont(11)
                color: Theme.primary
                placeholderTextColor: Theme.tertiary
                selectByMouse: true
                leftPadding: 8
                rightPadding: 8
                topPadding: 5
                bottomPadding: 5
                background: OutlinedFill {
                    radius: 6
                    fill: Theme.withOpacity(Theme.white, 0.05)
                    outlineColors: [Theme.withOpacity(Theme.white, 0.14), Theme.withOpacity(Theme.white, 0.04)]
                }
            }

            AbstractButton {
                id: saveButton
                objectName: "webhookSaveButton"
                enabled: section.canSave
                padding: 0
                background: null
                contentItem: Text {
                    text: "Save"
                    textFormat: Text.PlainText
                    font: Theme.font(11, Theme.semibold)
                    color: Theme.blue
                    opacity: saveButton.enabled ? (saveButton.down ? 0.6 : 1) : 0.35
                }
                onClicked: section.saveURL()
            }
        }

        RowLayout {
            objectName: "webhookTestRow"
            visible: section.hasSavedURL
            Layout.fillWidth: true
            spacing: 8

            AbstractButton {
                id: testButton
                objectName: "webhookTestButton"
                enabled: !card.sending
                padding: 0
                background: null
                onClicked: section.sendTest()

                contentItem: RowLayout {
                    spacing: 4
                    Item {
                        implicitWidth: 10
                        implicitHeight: 10
                        BusyIndicator {
                            objectName: "webhookTestSpinner"
                            visible: card.sending
                            running: visible && testButton.WindowActivity.active
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            padding: 0
                            scale: 0.5
                            palette.dark: Theme.secondary
                        }
                        SymbolImage {
                            visible: !card.sending
                            anchors.centerIn: parent
                            name: "paperplane"
                            size: 10
                            color: Theme.secondary
                        }
                    }
                    Text {
                        text: "Send test"
                        textFormat: Text.PlainText
                        font: Theme.font(11)
                        color: Theme.secondary
                        opacity: testButton.enabled ? 1 : 0.5
                    }
                }
            }

            Text {
                objectName: "webhookTestOutcome"
                Layout.fillWidth: true
                visible: section.testState === WebhookSectionController.Ok || section.testState === WebhookSectionController.Error
                text: section.testState === WebhookSectionController.Ok
                      ? "✓ Sent — check your endpoint (includes aiSummary field)" : section.testMessage
                textFormat: Text.PlainText
                font: Theme.font(10)
                color: section.testState === WebhookSectionController.Ok ? Theme.green : Theme.red
                wrapMode: Text.Wrap
                maximumLineCount: 2
                elide: Text.ElideRight
            }
        }

        Rectangle {
            visible: section.hasSavedURL
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
            opacity: 0.5
        }

        RowLayout {
            objectName: "webhookTriggerRow"
            visible: section.hasSavedURL
            Layout.fillWidth: true

            Text {
                text: "Trigger for"
                textFormat: Text.PlainText
                font: Theme.font(11)
                color: Theme.primary
            }
            Item { Layout.fillWidth: true }
            SettingsPicker {
                objectName: "webhookTriggerPicker"
                model: ["All services", "Selected only"]
                currentIndex: section.filterAll ? 0 : 1
                onActivated: (index) => section.chooseFilterAll(index === 0)
            }
        }

        ScrollView {
            objectName: "webhookChecklist"
            visible: section.hasSavedURL && !section.filterAll
            Layout.fillWidth: true
            // With no names yet (before the first status reply) an empty frame of one row.
            Layout.preferredHeight: Math.min(140, Math.max(checklistRows.implicitHeight, Math.ceil(rowMetrics.height) + 6))
            contentWidth: availableWidth
            clip: true
            background: OutlinedFill {
                radius: 6
                fill: Theme.withOpacity(Theme.white, 0.04)
                outlineColors: [Theme.withOpacity(Theme.white, 0.14), Theme.withOpacity(Theme.white, 0.04)]
            }

            FontMetrics {
                id: rowMetrics
                font: Theme.font(11)
            }

            Column {
                id: checklistRows
                width: parent ? parent.width : 0
                spacing: 0

                Repeater {
                    model: section.checklist

                    delegate: AbstractButton {
                        id: checkRow
                        required property string name
                        required property bool ticked
                        required property WebhookChecklistModel checklist

                        objectName: "webhookService:" + name
                        width: parent ? parent.width : 0
                        leftPadding: 8
                        rightPadding: 8
                        topPadding: 3
                        bottomPadding: 3
                        background: null
                        onClicked: checkRow.checklist.toggle(checkRow.name)

                        contentItem: RowLayout {
                            spacing: 6
                            SymbolImage {
                                objectName: "checkBox"
                                name: checkRow.ticked ? "checkmark.square.fill" : "square"
                                size: 11
                                color: checkRow.ticked ? Theme.blue : Theme.secondary
                            }
                            Text {
                                objectName: "serviceName"
                                Layout.fillWidth: true
                                text: checkRow.name
                                textFormat: Text.PlainText
                                font: Theme.font(11)
                                color: Theme.primary
                                elide: Text.ElideRight
                            }
                        }
                    }
                }
            }
        }

        RowLayout {
            objectName: "webhookPayloadNote"
            visible: section.hasSavedURL
            Layout.fillWidth: true
            Layout.topMargin: 2
            spacing: 4

            SymbolImage {
                name: "sparkles"
                size: 9
                color: Theme.purple
            }
            Text {
                text: "AI-enriched payloads"
                textFormat: Text.PlainText
                font: Theme.font(10)
                color: Theme.secondary
            }
            Item { Layout.fillWidth: true }
        }

        Text {
            objectName: "webhookCaption"
            Layout.fillWidth: true
            text: "POSTs JSON: service, status, previousStatus, message, incidentURL, changedAt, aiSummary."
            textFormat: Text.PlainText
            font: Theme.font(10)
            color: Theme.tertiary
            wrapMode: Text.Wrap
        }
    }
}
