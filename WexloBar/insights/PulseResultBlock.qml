import QtQuick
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

    PulsePageContent {
        id: content
        result: block.manager.result
    }

    // At most 340 high; a longer analysis scrolls.
    InsightPage {
        objectName: "pulseSections"
        Layout.fillWidth: true
        Layout.preferredHeight: Math.min(340, contentHeight + topMargin + bottomMargin)
        topMargin: 14
        bottomMargin: 14
        sidePadding: 14
        model: content.rows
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
