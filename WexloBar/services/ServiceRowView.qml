import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// One watched service: logo, status dot, name and message, with its actions (report a status
// that cannot be read, Incident Pulse, open the status page, copy the link) and, for a failing
// service that names them, the affected components. Its state lives in `row`, outside this
// view, so it outlasts the view being scrolled away.
ColumnLayout {
    id: rowView

    required property ServiceRowState row

    spacing: 0

    Component.onCompleted: row.refreshReported()

    Item {
        id: mainLine
        objectName: "mainLine"
        Layout.fillWidth: true
        implicitHeight: line.implicitHeight

        // The whole line takes the tap; its buttons take their own.
        MouseArea {
            id: lineArea
            objectName: "lineTapArea"
            anchors.fill: parent
            hoverEnabled: true
            onClicked: rowView.row.toggleExpanded()
        }

        HelpTip {
            objectName: "lineHelp"
            text: rowView.row.lineHelpText
            hovered: lineArea.containsMouse
        }

        RowLayout {
            id: line
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8

            ServiceIcon {
                objectName: "serviceIcon"
                name: rowView.row.name
                size: 22
            }

            ColumnLayout {
                Layout.fillWidth: true
                spacing: 1

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 5

                    StatusDot {
                        objectName: "statusDot"
                        status: rowView.row.status
                    }

                    Text {
                        objectName: "serviceName"
                        Layout.fillWidth: true
                        text: rowView.row.name
                        textFormat: Text.PlainText
                        font: Theme.font(12, Theme.semibold)
                        color: Theme.primary
                        elide: Text.ElideRight
                        maximumLineCount: 1
                    }
                }

                MarqueeText {
                    objectName: "serviceMessage"
                    Layout.fillWidth: true
                    text: rowView.row.message
                    font: Theme.font(10)
                    color: Theme.secondary
                }
            }

            // The report control: only while the status cannot be read.
            SymbolImage {
                objectName: "reportedMark"
                visible: rowView.row.showsReportControl && rowView.row.reported
                name: "checkmark.circle.fill"
                size: 11
                color: Theme.secondary

                HoverHandler { id: reportedHover }
                HelpTip {
                    objectName: "reportedMarkHelp"
                    text: "Reported — thanks!"
                    hovered: reportedHover.hovered
                }
            }

            IconButton {
                objectName: "reportButton"
                visible: rowView.row.showsReportControl && !rowView.row.reported
                enabled: !rowView.row.reporting
                symbol: rowView.row.reporting ? "ellipsis" : "flag"
                symbolSize: 10
                tint: Theme.orange
                helpText: rowView.row.reportHelpText
                onClicked: rowView.row.requestReport()
            }

            // Not a button: the whole line takes the tap.
            SymbolImage {
                objectName: "chevron"
                visible: rowView.row.hasAffectedComponents
                name: rowView.row.isExpanded ? "chevron.up" : "chevron.down"
                size: 9
                weight: Theme.semibold
                color: Theme.withOpacity(Theme[rowView.row.statusTone], 0.75)
            }

            AbstractButton {
                id: pulseButton
                objectName: "pulseButton"
                visible: rowView.row.showsPulseButton
                hoverEnabled: true
                padding: 0
                background: null
                contentItem: BreathingSparkle { size: 11 }
                onClicked: rowView.row.openPulse()

                HelpTip {
                    objectName: "pulseButtonHelp"
                    text: "Incident Pulse — AI analysis"
                    hovered: pulseButton.hovered
                }
            }

            Row {
                spacing: 10

                IconButton {
                    objectName: "openStatusPageButton"
                    symbol: "arrow.up.right.square"
                    symbolSize: 10
                    tint: Theme.secondary
                    opacity: 0.55
                    helpText: "Open Status Page"
                    onClicked: rowView.row.openStatusPage()
                }

                IconButton {
                    objectName: "copyLinkButton"
                    symbol: rowView.row.copied ? "checkmark" : "doc.on.doc"
                    symbolSize: 10
                    tint: rowView.row.copied ? Theme.green : Theme.secondary
                    opacity: rowView.row.copied ? 0.8 : 0.55
                    helpText: "Copy Link"
                    onClicked: rowView.row.copyLink()

                    Behavior on opacity { NumberAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                    Behavior on tint { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
                }
            }
        }
    }

    // The affected components, lined up with the name.
    Item {
        id: drawer
        objectName: "componentList"

        readonly property bool open: rowView.row.isExpanded && rowView.row.hasComponents

        Layout.fillWidth: true
        implicitHeight: open ? components.implicitHeight : 0
        visible: open || heightAnimation.running
        opacity: open ? 1 : 0
        clip: true

        Behavior on implicitHeight {
            enabled: rowView.row.animatesExpansion
            NumberAnimation { id: heightAnimation; duration: 280; easing.type: Easing.OutCubic }
        }
        Behavior on opacity {
            enabled: rowView.row.animatesExpansion
            NumberAnimation { duration: 280; easing.type: Easing.OutCubic }
        }

        Column {
            id: components
            // Indented 30 under the row's text.
            x: 30
            width: parent.width - 30
            // Slides in from the top edge as it opens.
            y: drawer.open ? 0 : -implicitHeight / 2
            topPadding: 6
            bottomPadding: 2
            spacing: 4

            Behavior on y {
                enabled: rowView.row.animatesExpansion
                NumberAnimation { duration: 280; easing.type: Easing.OutCubic }
            }

            Repeater {
                model: rowView.row.components
                ComponentRow {
                    required property var modelData
                    width: parent ? parent.width : 0
                    name: modelData.name
                    tone: modelData.tone
                    label: modelData.label
                }
            }
        }
    }
}
