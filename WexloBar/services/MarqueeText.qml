import QtQuick
import WexloBar.Ui
import WexloBar.Services

// One line of text. Up to 220 points wide it stands still (cut off at the end when its room
// is smaller); wider, it scrolls sideways whenever it is also wider than its room.
Item {
    id: marquee

    property string text
    property font font: Theme.font(10)
    property color color: Theme.secondary
    readonly property bool scrolls: metrics.widerThanThreshold
    readonly property real textWidth: metrics.textWidth

    implicitWidth: scrolls ? 0 : plain.implicitWidth
    implicitHeight: scrolls ? scrolling.implicitHeight : plain.implicitHeight

    MarqueeScroller {
        id: metrics
        text: marquee.text
        font: marquee.font
    }

    Text {
        id: plain
        objectName: "plainText"
        visible: !marquee.scrolls
        width: marquee.width
        text: marquee.text
        textFormat: Text.PlainText
        font: marquee.font
        color: marquee.color
        maximumLineCount: 1
        wrapMode: Text.NoWrap
        elide: Text.ElideRight
        horizontalAlignment: Text.AlignLeft
    }

    // Made only while the text is wide enough to scroll.
    Loader {
        id: scrolling
        active: marquee.scrolls
        width: marquee.width
        sourceComponent: ScrollingMarquee {}
    }
    Binding { target: scrolling.item; when: scrolling.item !== null; property: "text"; value: marquee.text }
    Binding { target: scrolling.item; when: scrolling.item !== null; property: "font"; value: marquee.font }
    Binding { target: scrolling.item; when: scrolling.item !== null; property: "color"; value: marquee.color }
}
