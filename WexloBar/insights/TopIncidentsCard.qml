import QtQuick
import WexloBar.Insights

// The week's worst incidents on one card, drawn a row of its page at a time: its head with the
// symbol and title, then a row per incident (TopIncidentRow), each on its slice of the card.
InsightCardSlice {
    id: card

    objectName: card.cardTop ? card.pageRow.key : "topIncident:" + card.pageRow.placeInPart
    // The first incident 6 under the head, the others 4 apart.
    bodySpace: card.pageRow.placeInPart === 0 ? 6 : 4
    bodyHeight: incident.implicitHeight

    TopIncidentRow {
        id: incident
        width: parent.width
        service: card.pageRow.service
        day: card.pageRow.day
        minutes: card.pageRow.minutes
        tint: card.pageRow.tint
    }
}
