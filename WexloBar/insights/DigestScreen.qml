import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Insights

// The digest itself: the score banner, the week's summary, the stack summary, the top
// incidents and the insight, each when the digest has it, scrolling above "Copy for Team".
ColumnLayout {
    id: screen
    objectName: "digestScreen"

    required property WeeklyDigestManager manager
    required property CopyConfirmation copier

    readonly property digestResult digest: screen.manager.result

    spacing: 0

    Flickable {
        id: scroller
        objectName: "digestScroller"
        Layout.fillWidth: true
        Layout.fillHeight: true
        contentHeight: blocks.implicitHeight + 24
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        Column {
            id: blocks
            x: 12
            y: 12
            width: scroller.width - 24
            spacing: 10

            HealthScoreBanner {
                objectName: "healthScoreBanner"
                width: parent.width
                score: screen.digest.healthScore
                incidentsText: screen.digest.incidentsText
                generatedAt: screen.digest.generatedAt
            }
            DigestSection {
                objectName: "summarySection"
                width: parent.width
                icon: "text.alignleft"
                title: "Week Summary"
                content: screen.digest.summary
                color: Theme.blue
            }
            DigestSection {
                objectName: "stackSection"
                visible: screen.digest.hasStackSummary
                width: parent.width
                icon: "square.stack.3d.up.fill"
                title: "My Stack"
                content: screen.digest.stackSummary
                color: Theme.purple
            }
            DigestTopIncidentsCard {
                objectName: "topIncidentsCard"
                visible: screen.digest.hasTopIncidents
                width: parent.width
                incidents: screen.digest.shownTopIncidents
            }
            DigestSection {
                objectName: "insightSection"
                visible: screen.digest.hasInsight
                width: parent.width
                icon: "lightbulb"
                title: "Insight"
                content: screen.digest.insight
                color: Theme.orange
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
        copier: screen.copier
        onClicked: screen.copier.copy("digest_copy_team", InsightsText.digestCopyText(screen.digest))
    }
}
