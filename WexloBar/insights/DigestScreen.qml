import QtQuick
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Insights

// The digest itself: the score banner, the week's summary, the stack summary, the top
// incidents and the insight, each when the digest has it, scrolling above "Copy for Team" as
// one list that lays out only what is near its view.
ColumnLayout {
    id: screen
    objectName: "digestScreen"

    required property WeeklyDigestManager manager
    required property CopyConfirmation copier

    readonly property digestResult digest: screen.manager.result

    spacing: 0

    DigestPageContent {
        id: content
        digest: screen.digest
    }

    InsightPage {
        id: page
        objectName: "digestScroller"
        Layout.fillWidth: true
        Layout.fillHeight: true
        topMargin: 12
        bottomMargin: 12
        sidePadding: 12
        model: content.rows

        // The score banner heads the page.
        header: HealthScoreBanner {
            objectName: "healthScoreBanner"
            x: 12
            width: parent ? parent.width - 24 : 0
        }
        Binding { target: page.headerItem; when: page.headerItem !== null; property: "score"; value: screen.digest.healthScore }
        Binding { target: page.headerItem; when: page.headerItem !== null; property: "incidentsText"; value: screen.digest.incidentsText }
        Binding { target: page.headerItem; when: page.headerItem !== null; property: "generatedAt"; value: screen.digest.generatedAt }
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
