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
                        font.pixelSize: 13
                        font.weight: Theme.semibold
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
                            font.pixelSize: 9
                            font.weight: Theme.semibold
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
                    font.pixelSize: 11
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

        Loader {
            objectName: "stateArea"
            Layout.fillWidth: true
            active: sheet.phase !== "idle"
            sourceComponent: sheet.phase === "loading" ? loaderComponent
                : sheet.phase === "coolingDown" ? coolingDownComponent
                : sheet.phase === "error" ? errorComponent
                : sheet.phase === "result" ? resultComponent
                : null
        }
    }

    Component {
        id: loaderComponent
        PulseLoader { objectName: "pulseLoader" }
    }

    Component {
        id: coolingDownComponent
        CoolingDownCard { objectName: "coolingDownCard" }
    }

    Component {
        id: errorComponent
        Item {
            implicitHeight: errorColumn.implicitHeight + 88
            Column {
                id: errorColumn
                x: 16
                y: 44
                width: parent.width - 32
                spacing: 8
                SymbolImage {
                    anchors.horizontalCenter: parent.horizontalCenter
                    name: "exclamationmark.triangle"
                    size: 22
                    color: Theme.orange
                }
                Text {
                    objectName: "errorText"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: pulseManager.error
                    textFormat: Text.PlainText
                    font.pixelSize: 11
                    color: Theme.secondary
                }
            }
        }
    }

    Component {
        id: resultComponent
        ColumnLayout {
            objectName: "resultBlock"
            spacing: 0
            readonly property var result: pulseManager.result

            Flickable {
                id: scroller
                Layout.fillWidth: true
                Layout.preferredHeight: Math.min(340, sections.implicitHeight + 28)
                contentHeight: sections.implicitHeight + 28
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                Column {
                    id: sections
                    x: 14
                    y: 14
                    width: scroller.width - 28
                    spacing: 10

                    Repeater {
                        model: [
                            { icon: "text.alignleft", title: "Summary", key: "summary", color: Theme.blue },
                            { icon: "chart.line.uptrend.xyaxis", title: "Analysis", key: "analysis", color: Theme.orange },
                            { icon: "clock", title: "ETA", key: "eta", color: Theme.purple },
                            { icon: "lightbulb", title: "Advice", key: "advice", color: Theme.green }
                        ]
                        delegate: PulseSection {
                            required property var modelData
                            objectName: "section" + modelData.title
                            width: sections.width
                            icon: modelData.icon
                            title: modelData.title
                            content: pulseManager.result[modelData.key]
                            color: modelData.color
                        }
                    }
                }
            }

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.separator
            }

            AbstractButton {
                id: copyButton
                objectName: "copyButton"
                Layout.fillWidth: true
                topPadding: 10
                bottomPadding: 10
                readonly property string label: copier.copied ? "Copied!" : "Copy for Team"
                readonly property color tint: copier.copied ? Theme.green : Theme.secondary
                contentItem: Item {
                    implicitWidth: copyRow.implicitWidth
                    implicitHeight: copyRow.implicitHeight
                    Row {
                        id: copyRow
                        anchors.centerIn: parent
                        spacing: 4
                        SymbolImage {
                            anchors.verticalCenter: parent.verticalCenter
                            name: copier.copied ? "checkmark" : "doc.on.doc"
                            size: 11
                            color: copyButton.tint
                        }
                        Text {
                            objectName: "copyLabel"
                            anchors.verticalCenter: parent.verticalCenter
                            text: copyButton.label
                            textFormat: Text.PlainText
                            font.pixelSize: 11
                            font.weight: Theme.medium
                            color: copyButton.tint
                            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                        }
                    }
                }
                onClicked: {
                    const r = pulseManager.result
                    copier.copy("copy_for_team",
                                InsightsText.pulseCopyText(sheet.serviceName, r.summary, r.analysis, r.eta, r.advice))
                }
            }
        }
    }

    Component.onCompleted: pulseManager.analyze(sheet.serviceName, sheet.serviceStatus, sheet.serviceMessage,
                                                sheet.serviceIncidentURL, sheet.myStack)
}
