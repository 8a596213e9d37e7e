import QtQuick
import WexloBar.Ui
import WexloBar.Insights

// An AI text as paragraphs and bullet lines with inline formatting. The rich text comes from
// the C++ renderer with every character of the text escaped and no images; links open only
// when they are http or https.
Column {
    id: markdown

    property string text
    property bool appeared: false

    // 0 before it has appeared, 1 after: it fades in while rising 3 points, over 0.3 s.
    property real risen: appeared ? 1 : 0

    spacing: 5
    opacity: risen
    transform: Translate { y: 3 * (1 - markdown.risen) }

    Behavior on risen {
        enabled: markdown.WindowActivity.active
        NumberAnimation { duration: 300; easing.type: Easing.OutQuad }
    }

    Repeater {
        model: InsightsText.markdownLines(markdown.text)
        delegate: Item {
            id: line
            required property var modelData
            width: parent ? parent.width : 0
            implicitWidth: (bullet.visible ? bullet.implicitWidth + 5 : 0) + content.implicitWidth
            implicitHeight: content.implicitHeight
            height: implicitHeight

            Text {
                id: bullet
                visible: line.modelData.isBullet
                y: content.baselineOffset - baselineOffset
                text: "•"
                textFormat: Text.PlainText
                font: Theme.font(10)
                color: Theme.secondary
            }
            Text {
                id: content
                objectName: "markdownLine"
                readonly property bool isBullet: line.modelData.isBullet
                x: bullet.visible ? bullet.implicitWidth + 5 : 0
                width: Math.max(0, line.width - x)
                text: line.modelData.html
                textFormat: Text.RichText
                wrapMode: Text.Wrap
                font: Theme.font(11)
                color: Theme.primary
                linkColor: Theme.blue
                onLinkActivated: link => InsightsText.openLink(link)

                HoverHandler {
                    cursorShape: content.hoveredLink.length > 0 ? Qt.PointingHandCursor : Qt.ArrowCursor
                }
            }
        }
    }

    Component.onCompleted: appeared = true
}
