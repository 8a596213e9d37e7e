import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Settings

// The content of "My Service Requests": a spinner while the list loads, else one row per
// request, newest first: the name on one line, then its status badge at the trailing edge.
Item {
    id: content

    required property ServiceRequestList requests

    implicitHeight: content.requests.loading ? spinner.height : rows.implicitHeight

    BusyIndicator {
        id: spinner
        objectName: "requestsSpinner"
        visible: content.requests.loading
        running: visible && content.WindowActivity.active
        anchors.horizontalCenter: parent.horizontalCenter
        width: 28
        height: 28
        padding: 0
        scale: 0.7
        palette.dark: Theme.secondary
    }

    Column {
        id: rows
        objectName: "requestRows"
        visible: !content.requests.loading
        width: parent.width
        spacing: 6

        Repeater {
            model: content.requests

            delegate: RowLayout {
                id: row
                required property string requestId
                required property string serviceName
                required property string status

                objectName: "request:" + requestId
                width: parent ? parent.width : 0
                spacing: 8

                Text {
                    objectName: "requestName"
                    Layout.fillWidth: true
                    Layout.minimumWidth: 0
                    text: row.serviceName
                    textFormat: Text.PlainText
                    font: Theme.font(11, Theme.medium)
                    color: Theme.primary
                    maximumLineCount: 1
                    elide: Text.ElideRight
                }
                RequestStatusBadge {
                    objectName: "requestBadge"
                    // A status of any length leaves the name at least half the row.
                    Layout.maximumWidth: row.width / 2
                    status: row.status
                }
            }
        }
    }
}
