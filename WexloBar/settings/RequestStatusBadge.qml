import QtQuick
import WexloBar.Ui
import WexloBar.Settings

// A request's status as a small coloured label: every word capitalised, green for "added",
// red for "rejected", orange for anything else. The status is stored outside the application,
// so it is shown as plain text on one line, cut short with an ellipsis when the badge is given
// less room than it needs; an empty one leaves only the padding (12 × 4).
Rectangle {
    id: badge

    property string status
    readonly property string label: RequestStatusStyle.textOf(status)
    readonly property color badgeColor: Theme[RequestStatusStyle.toneOf(status)]

    // An empty Text still keeps a line of height: without a label it takes no room at all.
    implicitWidth: (label.length > 0 ? labelText.implicitWidth : 0) + 12
    implicitHeight: (label.length > 0 ? labelText.implicitHeight : 0) + 4
    radius: 4
    color: badgeColor

    Text {
        id: labelText
        objectName: "badgeText"
        anchors.centerIn: parent
        width: Math.min(implicitWidth, Math.max(0, badge.width - 12))
        visible: badge.label.length > 0
        text: badge.label
        textFormat: Text.PlainText
        font: Theme.font(9, Theme.semibold)
        color: Theme.white
        maximumLineCount: 1
        elide: Text.ElideRight
    }
}
