import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Shell

// The current feature tip above the Monitor tab, in purple: its symbol, title and text, the
// button its action asks for ("none" has none) and a close button. Every text comes as it is
// written, never as markup. The title wraps over at most three lines; the body is never cut.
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
        // Wraps, so every title of a usual length shows whole; a remote title of any length
        // ends in "…" on its third line, inside the card.
        wrapMode: Text.Wrap
        maximumLineCount: 3
        elide: Text.ElideRight
        font: Theme.font(11, Theme.semibold)
        color: Theme.primary
        Layout.fillWidth: true
    }

    // The body wraps in full. Held to a maximum height, the card keeps its size and the body
    // scrolls inside it rather than lose its end.
    Flickable {
        id: bodyScroll
        objectName: "tipBodyScroll"
        implicitHeight: body.implicitHeight
        contentWidth: width
        contentHeight: body.implicitHeight
        interactive: contentHeight > height
        clip: interactive
        boundsBehavior: Flickable.StopAtBounds
        Layout.fillWidth: true
        Layout.fillHeight: true
        Layout.minimumHeight: 0

        Text {
            id: body
            objectName: "tipBody"
            width: bodyScroll.width
            text: card.tip.body
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: Theme.font(10)
            color: Theme.secondary
        }

        ScrollIndicator.vertical: ScrollIndicator {}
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
