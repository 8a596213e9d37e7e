import QtQuick
import QtQuick.Controls
import WexloBar.Ui
import WexloBar.Insights

// "Copy for Team" across the full width, showing "Copied!" with a checkmark in green while
// its confirmation lasts. The owner copies on `clicked` through the same confirmation.
AbstractButton {
    id: copyButton
    objectName: "copyButton"

    required property CopyConfirmation copier

    readonly property string label: copyButton.copier.copied ? "Copied!" : "Copy for Team"
    readonly property color tint: copyButton.copier.copied ? Theme.green : Theme.secondary

    topPadding: 10
    bottomPadding: 10
    implicitHeight: copyRow.implicitHeight + topPadding + bottomPadding

    // The label, centred on the button (a child: ids inside the late-built content item
    // would not be known at once).
    Row {
        id: copyRow
        anchors.centerIn: parent
        spacing: 4
        SymbolImage {
            anchors.verticalCenter: parent.verticalCenter
            name: copyButton.copier.copied ? "checkmark" : "doc.on.doc"
            size: 11
            color: copyButton.tint
        }
        Text {
            objectName: "copyLabel"
            anchors.verticalCenter: parent.verticalCenter
            text: copyButton.label
            textFormat: Text.PlainText
            font: Theme.font(11, Theme.medium)
            color: copyButton.tint
            Behavior on color { ColorAnimation { duration: 150; easing.type: Easing.InOutQuad } }
        }
    }
}
