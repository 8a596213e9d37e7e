import QtQuick
import WexloBar.Ui
import WexloBar.Services

// The scrolling form of MarqueeText: the text and its repeat, 32 points apart, slide left at
// 42 points per second after a first pause of 1.2 s, as long as they are wider than the room.
Item {
    id: root
    objectName: "scrollingMarquee"

    property string text
    property font font
    property color color
    readonly property alias offset: scroller.offset
    readonly property alias scroller: scroller

    implicitHeight: scroller.capHeight + 4

    MarqueeScroller {
        id: scroller
        text: root.text
        font: root.font
        containerWidth: root.width
        active: root.WindowActivity.active
    }

    // Clipped sideways only, so descenders are not cut.
    Item {
        width: root.width
        height: pair.height
        anchors.verticalCenter: parent.verticalCenter
        clip: true

        Row {
            id: pair
            x: scroller.offset
            spacing: scroller.gap

            Text {
                id: first
                text: root.text
                textFormat: Text.PlainText
                font: root.font
                color: root.color
                wrapMode: Text.NoWrap
                maximumLineCount: 1
            }
            // Its repeat, one gap behind.
            Text {
                text: first.text
                textFormat: Text.PlainText
                font: first.font
                color: first.color
                wrapMode: Text.NoWrap
                maximumLineCount: 1
            }
        }
    }
}
