import QtQuick
import QtQuick.Layouts
import WexloBar.Ui

// One of the week's worst incidents: a dot and the minutes in its tint, the service on one
// line, the day and the minutes at the trailing edge.
RowLayout {
    id: incidentRow

    required property string service
    required property string day
    required property string minutes
    // A Theme colour's name: red for a major outage, orange for anything else.
    required property string tint
    readonly property color tintColor: incidentRow.tint.length > 0 ? Theme[incidentRow.tint] : "transparent"

    spacing: 6

    Rectangle {
        objectName: "dot"
        Layout.alignment: Qt.AlignVCenter
        implicitWidth: 5
        implicitHeight: 5
        radius: 2.5
        color: incidentRow.tintColor
    }
    Text {
        objectName: "service"
        Layout.fillWidth: true
        Layout.alignment: Qt.AlignVCenter
        text: incidentRow.service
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
        text: incidentRow.day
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
        text: incidentRow.minutes
        textFormat: Text.PlainText
        maximumLineCount: 1
        font: Theme.font(9, Theme.medium)
        color: incidentRow.tintColor
    }
}
