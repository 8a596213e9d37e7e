import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Insights

// The History tab: the range picker, the shared incident log of that range by day (newest
// first), and the question box about it. It loads each time it comes on screen.
Item {
    id: root

    required property StatusManager monitor
    readonly property alias controller: controller

    IncidentHistoryController {
        id: controller
        monitor: root.monitor
    }
    // Each coming on screen loads the log again.
    ViewAppearance {
        active: root.WindowActivity.active
        onAppeared: controller.loadHistory()
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        HistoryRangePicker {
            objectName: "rangePicker"
            Layout.fillWidth: true
            Layout.leftMargin: 12
            Layout.rightMargin: 12
            Layout.topMargin: 8
            Layout.bottomMargin: 8
            controller: controller
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
        }

        // The state area: loading, failed, the list or the empty state, the first that holds.
        // A new range fades in what the area shows then over 0.28 s, easing out.
        Item {
            id: stateArea
            objectName: "stateArea"
            Layout.fillWidth: true
            Layout.fillHeight: true

            Connections {
                target: controller
                function onRangeChanged() {
                    if (stateArea.WindowActivity.active)
                        rangeFade.restart()
                }
            }
            NumberAnimation {
                id: rangeFade
                target: stateArea
                property: "opacity"
                from: 0
                to: 1
                duration: 280
                easing.type: Easing.OutCubic
            }

            ColumnLayout {
                objectName: "loadingState"
                visible: controller.phase === "loading"
                anchors.centerIn: parent
                spacing: 10

                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: parent.visible && root.WindowActivity.active
                    palette.dark: Theme.secondary
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Loading…"
                    textFormat: Text.PlainText
                    font: Theme.font(12)
                    color: Theme.secondary
                }
            }

            ColumnLayout {
                objectName: "failedState"
                visible: controller.phase === "failed"
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 12

                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    name: "exclamationmark.triangle"
                    size: 30
                    color: Theme.secondary
                }
                Text {
                    Layout.alignment: Qt.AlignHCenter
                    text: "Couldn't load history"
                    textFormat: Text.PlainText
                    font: Theme.font(13, Theme.medium)
                    color: Theme.primary
                }
                Text {
                    objectName: "errorText"
                    Layout.fillWidth: true
                    horizontalAlignment: Text.AlignHCenter
                    wrapMode: Text.Wrap
                    text: controller.errorMsg
                    textFormat: Text.PlainText
                    font: Theme.font(11)
                    color: Theme.secondary
                }
                AbstractButton {
                    objectName: "tryAgainButton"
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: tryAgainLabel.implicitWidth
                    implicitHeight: tryAgainLabel.implicitHeight
                    onClicked: controller.tryAgain()
                    Text {
                        id: tryAgainLabel
                        text: "Try again"
                        textFormat: Text.PlainText
                        font: Theme.font(12)
                        color: Theme.blue
                    }
                }
            }

            ListView {
                id: list
                objectName: "incidentList"
                visible: controller.phase === "list"
                anchors.fill: parent
                clip: true
                bottomMargin: 12
                boundsBehavior: Flickable.StopAtBounds
                model: controller.incidents
                // Rows are built as they scroll into view.
                cacheBuffer: 0
                currentIndex: -1
                highlightFollowsCurrentItem: false

                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                // One section per day; the current day's title stays at the top.
                section.property: "dayKey"
                section.criteria: ViewSection.FullString
                section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
                section.delegate: HistoryDayHeader {}

                delegate: IncidentRow {}
            }

            ColumnLayout {
                objectName: "emptyState"
                visible: controller.phase === "empty"
                anchors.centerIn: parent
                width: parent.width - 32
                spacing: 12

                SymbolImage {
                    Layout.alignment: Qt.AlignHCenter
                    name: "checkmark.seal.fill"
                    size: 38
                    color: Theme.green
                }
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 5
                    Text {
                        objectName: "emptyTitle"
                        Layout.alignment: Qt.AlignHCenter
                        text: "All clear"
                        textFormat: Text.PlainText
                        font: Theme.font(13, Theme.semibold)
                        color: Theme.primary
                    }
                    Text {
                        objectName: "emptyText"
                        Layout.fillWidth: true
                        horizontalAlignment: Text.AlignHCenter
                        wrapMode: Text.Wrap
                        text: controller.emptyText
                        textFormat: Text.PlainText
                        font: Theme.font(11)
                        color: Theme.secondary
                    }
                }
            }
        }

        HistoryQuestionBox {
            objectName: "questionBox"
            Layout.fillWidth: true
            controller: controller
        }
    }
}
