import QtQuick
import QtQuick.Layouts
import WexloBar.Ui

// One logged change in the History list: dot, service, "<from> → <to>", the outage's
// duration when its recovery is known, and the time. The rows of a day together draw its card:
// the first rounds the top corners, the last the bottom ones, and every row but the last has
// a divider under it, inset 38.
Item {
    id: row

    required property string recordId
    required property bool firstOfDay
    required property bool lastOfDay
    required property string serviceName
    required property string fromLabel
    required property string toLabel
    required property string toTone
    required property string dotTone
    required property string durationText
    required property string timeText

    readonly property real cardHeight: line.implicitHeight + 16

    objectName: "incidentRow:" + recordId
    width: ListView.view ? ListView.view.width : 0
    implicitHeight: cardHeight + (lastOfDay ? 8 : 0)
    height: implicitHeight

    // This row's slice of the day's card: the rounded outline reaches past the slice on the
    // sides that continue into the neighbouring rows, so only the card's own edges show.
    Item {
        x: 10
        width: parent.width - 20
        height: row.cardHeight
        clip: true

        Rectangle {
            readonly property real reach: 20
            y: row.firstOfDay ? 0 : -reach
            width: parent.width
            height: parent.height + (row.firstOfDay ? 0 : reach) + (row.lastOfDay ? 0 : reach)
            radius: 9
            color: Theme.withOpacity(Theme.white, 0.06)
            border.width: 0.5
            border.color: Theme.separator
        }
    }

    RowLayout {
        id: line
        x: 10
        y: 8
        width: parent.width - 20
        spacing: 8

        Rectangle {
            objectName: "dot"
            Layout.leftMargin: 10
            implicitWidth: 6
            implicitHeight: 6
            radius: 3
            color: Theme[row.dotTone]
        }

        Text {
            objectName: "serviceName"
            Layout.fillWidth: true
            Layout.minimumWidth: 56
            // Whole pixels: the layout floors the sizes it hands out, and a name a fraction
            // short of its text would lose its last letters to the ellipsis.
            Layout.maximumWidth: Math.max(56, Math.ceil(implicitWidth))
            text: row.serviceName
            textFormat: Text.PlainText
            elide: Text.ElideRight
            maximumLineCount: 1
            font: Theme.font(11, Theme.medium)
            color: Theme.primary
        }

        Row {
            objectName: "transition"
            spacing: 3
            Text {
                objectName: "fromLabel"
                anchors.verticalCenter: parent.verticalCenter
                text: row.fromLabel
                textFormat: Text.PlainText
                font: Theme.font(10)
                color: Theme.tertiary
            }
            SymbolImage {
                anchors.verticalCenter: parent.verticalCenter
                name: "arrow.right"
                size: 8
                weight: Theme.semibold
                color: Theme.quaternary
            }
            Text {
                objectName: "toLabel"
                readonly property color tint: Theme[row.toTone]
                anchors.verticalCenter: parent.verticalCenter
                text: row.toLabel
                textFormat: Text.PlainText
                font: Theme.font(10, Theme.medium)
                color: tint
            }
        }

        Item {
            Layout.fillWidth: true
            Layout.minimumWidth: 2
        }

        Text {
            objectName: "duration"
            visible: row.durationText.length > 0
            text: row.durationText
            textFormat: Text.PlainText
            font: Theme.font(9)
            color: Theme.tertiary
        }

        Text {
            objectName: "time"
            Layout.rightMargin: 10
            text: row.timeText
            textFormat: Text.PlainText
            font: Theme.font(10)
            color: Theme.tertiary
        }
    }

    Rectangle {
        objectName: "divider"
        visible: !row.lastOfDay
        x: 10 + 38
        y: row.cardHeight - height
        width: parent.width - 20 - 38
        height: 0.5
        color: Theme.separator
    }
}
