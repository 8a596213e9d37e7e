import QtQuick
import WexloBar.Ui
import WexloBar.Insights

// The Incident Pulse sheet's failure: a warning sign over the manager's message.
Item {
    id: block

    required property IncidentPulseManager manager

    implicitHeight: errorColumn.implicitHeight + 88
    Column {
        id: errorColumn
        x: 16
        y: 44
        width: parent.width - 32
        spacing: 8
        SymbolImage {
            anchors.horizontalCenter: parent.horizontalCenter
            name: "exclamationmark.triangle"
            size: 22
            color: Theme.orange
        }
        Text {
            objectName: "errorText"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: block.manager.error
            textFormat: Text.PlainText
            font: Theme.font(11)
            color: Theme.secondary
        }
    }
}
