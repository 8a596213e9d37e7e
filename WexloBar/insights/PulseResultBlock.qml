import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Insights

// The Incident Pulse sheet's analysis: its four sections, then "Copy for Team".
ColumnLayout {
    id: block
    objectName: "resultBlock"

    required property IncidentPulseManager manager
    required property CopyConfirmation copier
    required property string serviceName

    spacing: 0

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
                    { icon: "text.alignleft", title: "Summary", content: block.manager.result.summary, color: Theme.blue },
                    { icon: "chart.line.uptrend.xyaxis", title: "Analysis", content: block.manager.result.analysis, color: Theme.orange },
                    { icon: "clock", title: "ETA", content: block.manager.result.eta, color: Theme.purple },
                    { icon: "lightbulb", title: "Advice", content: block.manager.result.advice, color: Theme.green }
                ]
                delegate: PulseSection {
                    required property var modelData
                    objectName: "section" + modelData.title
                    width: parent ? parent.width : 0
                    icon: modelData.icon
                    title: modelData.title
                    content: modelData.content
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

    CopyForTeamButton {
        Layout.fillWidth: true
        copier: block.copier
        onClicked: {
            const r = block.manager.result
            block.copier.copy("copy_for_team",
                              InsightsText.pulseCopyText(block.serviceName, r.summary, r.analysis, r.eta, r.advice))
        }
    }
}
