import QtQuick
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Insights

// The week's worst incidents, one row each: a dot and the minutes in red for a major outage,
// orange for anything else; the service on one line, the day and the minutes at the
// trailing edge.
Item {
    id: card

    // The first of the digest's top incidents, in its order.
    property var incidents: []

    implicitWidth: column.implicitWidth + 20
    implicitHeight: column.implicitHeight + 20

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.withOpacity(Theme.red, 0.07)
        border.width: 0.5
        border.color: Theme.withOpacity(Theme.red, 0.18)
    }

    Column {
        id: column
        x: 10
        y: 10
        width: Math.max(0, card.width - 20)
        spacing: 6

        Row {
            spacing: 5
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "exclamationmark.triangle.fill"
                size: 10
                color: Theme.red
            }
            Text {
                anchors.verticalCenter: parent.verticalCenter
                text: "TOP INCIDENTS"
                textFormat: Text.PlainText
                font: Theme.font(9, Theme.semibold, 0.5)
                color: Theme.red
            }
        }

        Column {
            width: parent.width
            spacing: 4

            Repeater {
                model: card.incidents
                delegate: RowLayout {
                    id: incidentRow
                    required property var modelData
                    required property int index
                    readonly property color tint: Theme[InsightsText.topIncidentColor(modelData.status)]

                    objectName: "topIncident:" + index
                    width: parent ? parent.width : 0
                    spacing: 6

                    Rectangle {
                        objectName: "dot"
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: 5
                        implicitHeight: 5
                        radius: 2.5
                        color: incidentRow.tint
                    }
                    Text {
                        objectName: "service"
                        Layout.fillWidth: true
                        Layout.alignment: Qt.AlignVCenter
                        text: incidentRow.modelData.shownService
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font: Theme.font(10, Theme.medium)
                        color: Theme.primary
                    }
                    Text {
                        objectName: "day"
                        Layout.alignment: Qt.AlignVCenter
                        // A day of any length leaves the service and the minutes their room.
                        Layout.maximumWidth: incidentRow.width / 3
                        text: incidentRow.modelData.shownDay
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        elide: Text.ElideRight
                        font: Theme.font(9)
                        color: Theme.secondary
                    }
                    Text {
                        objectName: "minutes"
                        Layout.alignment: Qt.AlignVCenter
                        Layout.minimumWidth: 28
                        horizontalAlignment: Text.AlignRight
                        text: incidentRow.modelData.durationText
                        textFormat: Text.PlainText
                        maximumLineCount: 1
                        font: Theme.font(9, Theme.medium)
                        color: incidentRow.tint
                    }
                }
            }
        }
    }
}
