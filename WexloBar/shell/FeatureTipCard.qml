import QtQuick
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Shell

// The current feature tip above the Monitor tab, in purple: its symbol, title and text, the
// button its action asks for ("none" has none) and a close button. Every text comes as it is
// written, never as markup. Held to a maximum height, the text gives way and ends in "…".
// Holds no state: the frame acts on `dismissed()` and `actionTriggered(action)`.
TipCard {
    id: card

    required property featureTip tip
    signal actionTriggered(string action)

    objectName: "featureTipCard"
    accent: Theme.purple
    symbol: card.tip.icon

    Text {
        objectName: "tipTitle"
        text: card.tip.title
        textFormat: Text.PlainText
        // A heading of one line: a remote title of any length ends in "…" inside the card.
        elide: Text.ElideRight
        maximumLineCount: 1
        font: Theme.font(11, Theme.semibold)
        color: Theme.primary
        Layout.fillWidth: true
    }

    Text {
        objectName: "tipBody"
        text: card.tip.body
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        elide: Text.ElideRight
        verticalAlignment: Text.AlignTop
        font: Theme.font(10)
        color: Theme.secondary
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0
    }

    Text {
        objectName: "tipActionButton"
        visible: text.length > 0
        text: PopoverNavigation.tipButtonLabel(card.tip.action)
        textFormat: Text.PlainText
        font: Theme.font(10, Theme.semibold)
        color: Theme.purple
        Layout.topMargin: 2

        MouseArea {
            anchors.fill: parent
            anchors.margins: -2
            cursorShape: Qt.PointingHandCursor
            onClicked: card.actionTriggered(card.tip.action)
        }
    }
}
