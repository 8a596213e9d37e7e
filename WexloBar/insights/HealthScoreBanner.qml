import QtQuick
import QtQuick.Shapes
import WexloBar.Ui
import WexloBar.Insights

// The digest's score as a ring in its colour, beside the week's incident count and the day
// it was generated.
Item {
    id: banner

    property real score: 0
    // "12 incidents this week", made in C++ from the 64-bit count.
    property string incidentsText
    property string generatedAt

    readonly property color scoreColor: Theme[InsightsText.healthScoreColor(banner.score)]
    // Clockwise from the top; nothing drawn for no share.
    readonly property real sweep: InsightsText.healthScoreSweep(banner.score)

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 20

    Rectangle {
        anchors.fill: parent
        radius: 8
        color: Theme.withOpacity(banner.scoreColor, 0.07)
        border.width: 0.5
        border.color: Theme.withOpacity(banner.scoreColor, 0.18)
    }

    Row {
        id: row
        x: 10
        y: 10
        spacing: 12

        Item {
            id: ring
            objectName: "scoreRing"
            anchors.verticalCenter: parent.verticalCenter
            width: 48
            height: 48

            readonly property real lineWidth: 4
            readonly property real radius: (width - lineWidth) / 2

            Shape {
                antialiasing: true
                anchors.fill: parent
                ShapePath {
                    strokeColor: Theme.withOpacity(banner.scoreColor, 0.2)
                    strokeWidth: ring.lineWidth
                    fillColor: "transparent"
                    PathAngleArc {
                        centerX: ring.width / 2
                        centerY: ring.height / 2
                        radiusX: ring.radius
                        radiusY: ring.radius
                        startAngle: 0
                        sweepAngle: 360
                    }
                }
            }
            Shape {
                antialiasing: true
                objectName: "scoreArc"
                anchors.fill: parent
                visible: banner.sweep > 0
                readonly property real sweepAngle: arc.sweepAngle
                ShapePath {
                    strokeColor: banner.scoreColor
                    strokeWidth: ring.lineWidth
                    capStyle: ShapePath.RoundCap
                    fillColor: "transparent"
                    PathAngleArc {
                        id: arc
                        centerX: ring.width / 2
                        centerY: ring.height / 2
                        radiusX: ring.radius
                        radiusY: ring.radius
                        startAngle: -90
                        sweepAngle: banner.sweep
                    }
                }
            }
            Text {
                objectName: "scoreText"
                anchors.centerIn: parent
                text: InsightsText.healthScoreText(banner.score)
                textFormat: Text.PlainText
                font: Theme.font(13, Theme.bold)
                color: banner.scoreColor
            }
        }

        Column {
            anchors.verticalCenter: parent.verticalCenter
            spacing: 3
            Text {
                text: "Health Score"
                textFormat: Text.PlainText
                font: Theme.font(11, Theme.semibold)
                color: Theme.primary
            }
            Text {
                objectName: "incidentsText"
                text: banner.incidentsText
                textFormat: Text.PlainText
                font: Theme.font(10)
                color: Theme.secondary
            }
            Text {
                objectName: "generatedText"
                text: InsightsText.generatedText(banner.generatedAt)
                textFormat: Text.PlainText
                font: Theme.font(9)
                color: Theme.tertiary
            }
        }
    }
}
