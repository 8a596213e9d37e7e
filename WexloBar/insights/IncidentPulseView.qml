import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Insights

// The sheet with the AI analysis of one service that is not operational. It asks its own
// manager for an analysis when it appears and shows, in turn, the loader, the cooling-down
// card, the error or the four sections with "Copy for Team".
Rectangle {
    id: sheet

    // The service, as the presenting row holds it.
    required property string serviceName
    property string serviceStatus
    property string serviceMessage
    property string serviceIncidentURL
    // The user's My Stack names.
    property var myStack: []

    // The close button asks the presenter to close the sheet.
    signal dismissRequested()

    readonly property alias manager: pulseManager
    readonly property string stackBadge: InsightsText.stackBadge(sheet.myStack, sheet.serviceName)
    // loading, coolingDown, error, result or idle, in that priority.
    readonly property string phase: pulseManager.isLoading ? "loading"
        : pulseManager.isCoolingDown ? "coolingDown"
        : pulseManager.hasError ? "error"
        : pulseManager.hasResult ? "result"
        : "idle"

    width: 340
    implicitHeight: layout.implicitHeight
    color: Theme.regularMaterial
    radius: 12
    border.width: 0.5
    border.color: Theme.separator
    clip: true

    IncidentPulseManager { id: pulseManager }
    CopyConfirmation { id: copier }

    ColumnLayout {
        id: layout
        width: parent.width
        spacing: 0

        RowLayout {
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 12
            spacing: 8

            BreathingSparkle { size: 13 }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1

                RowLayout {
                    spacing: 5
                    Text {
                        text: "Incident Pulse"
                        textFormat: Text.PlainText
                        font: Theme.font(13, Theme.semibold)
                        color: Theme.primary
                    }
                    Rectangle {
                        id: badge
                        objectName: "stackBadge"
                        readonly property color tint: sheet.stackBadge === "Personalized" ? Theme.green : Theme.secondary
                        readonly property string text: badgeText.text
                        visible: sheet.stackBadge.length > 0
                        implicitWidth: badgeText.implicitWidth + 10
                        implicitHeight: badgeText.implicitHeight + 4
                        radius: height / 2
                        color: Theme.withOpacity(tint, 0.12)
                        Text {
                            id: badgeText
                            anchors.centerIn: parent
                            text: sheet.stackBadge
                            textFormat: Text.PlainText
                            font: Theme.font(9, Theme.semibold)
                            color: badge.tint
                        }
                    }
                }
                Text {
                    objectName: "serviceName"
                    Layout.fillWidth: true
                    text: sheet.serviceName
                    textFormat: Text.PlainText
                    elide: Text.ElideRight
                    font: Theme.font(11)
                    color: Theme.secondary
                }
            }

            AbstractButton {
                objectName: "closeButton"
                Layout.alignment: Qt.AlignVCenter
                contentItem: SymbolImage { name: "xmark.circle.fill"; size: 16; color: Theme.secondary }
                onClicked: sheet.dismissRequested()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
        }

        // The phase's block, made anew whenever the phase changes.
        Loader {
            id: stateArea
            objectName: "stateArea"
            Layout.fillWidth: true

            function show() {
                const blocks = {
                    loading: ["PulseLoader.qml", { objectName: "pulseLoader" }],
                    coolingDown: ["CoolingDownCard.qml", { objectName: "coolingDownCard" }],
                    error: ["PulseErrorBlock.qml", { manager: pulseManager }],
                    result: ["PulseResultBlock.qml", { manager: pulseManager, copier: copier, serviceName: sheet.serviceName }]
                }
                const block = blocks[sheet.phase]
                if (block)
                    setSource(Qt.resolvedUrl(block[0]), block[1])
                else
                    source = ""
            }
        }
    }

    onPhaseChanged: stateArea.show()

    Component.onCompleted: {
        stateArea.show()
        pulseManager.analyze(sheet.serviceName, sheet.serviceStatus, sheet.serviceMessage, sheet.serviceIncidentURL,
                             sheet.myStack)
    }
}
