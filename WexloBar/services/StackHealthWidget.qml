import QtQuick
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// The seven-day health card of My Stack: the ring with the score, the title, and a line that
// names the service with the most downtime or tells a perfect week. A new score moves the
// arc, its colour and the number (counting, one decimal at every step) together over 0.4 s,
// easing out, while the new line fades in; a new value with the same score (other minutes,
// another worst service) shows at once. A hidden window jumps straight to the new score.
Item {
    id: widget

    property stackHealthScore score
    readonly property alias presenter: presenter
    readonly property color ringColor: Theme[presenter.tone]

    implicitWidth: content.implicitWidth + 20
    implicitHeight: content.implicitHeight + 20

    StackHealthPresenter {
        id: presenter
        score: widget.score
    }

    // The given score's number, and the one the ring shows: the given one, or on its way
    // there. A number property changes only when the number does, so other minutes move
    // nothing.
    readonly property real givenScore: widget.score.score
    property real shownScore: widget.givenScore
    Behavior on shownScore {
        enabled: widget.WindowActivity.active
        NumberAnimation { duration: 400; easing.type: Easing.OutCubic }
    }
    onGivenScoreChanged: {
        if (widget.WindowActivity.active)
            detailFade.restart()
    }
    NumberAnimation {
        id: detailFade
        target: detailLine
        property: "opacity"
        from: 0
        to: 1
        duration: 400
        easing.type: Easing.OutCubic
    }

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.withOpacity(Theme.white, 0.06)
        border.width: 0.5
        border.color: Theme.separator
    }

    RowLayout {
        id: content
        x: 10
        y: 10
        width: widget.width - 20
        spacing: 10

        StackHealthRing {
            id: ring
            objectName: "healthRing"
            fraction: presenter.fractionOf(widget.shownScore)
            color: widget.ringColor
            text: presenter.formatScore(widget.shownScore)

            // The tone follows the given score; its colour moves with the number.
            Behavior on color {
                enabled: widget.WindowActivity.active
                ColorAnimation { duration: 400; easing.type: Easing.OutCubic }
            }
        }

        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2

            Text {
                objectName: "healthTitle"
                Layout.fillWidth: true
                text: presenter.title
                textFormat: Text.PlainText
                font: Theme.font(10, Theme.semibold)
                color: Theme.secondary
            }
            Text {
                id: detailLine
                objectName: "healthDetail"
                Layout.fillWidth: true
                visible: presenter.detail !== StackHealthPresenter.NoDetail
                text: presenter.detailText
                textFormat: Text.PlainText
                font: Theme.font(10)
                color: presenter.detail === StackHealthPresenter.Perfect ? Theme.green : Theme.secondary
                elide: Text.ElideRight
                maximumLineCount: 1
            }
        }
    }
}
