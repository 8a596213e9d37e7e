import QtQuick
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Insights

// The History tab's segmented range picker: "24h", "7d", "30d".
Rectangle {
    id: picker

    required property IncidentHistoryController controller

    implicitHeight: 24
    radius: 7
    color: Theme.controlBackground
    border.width: 0.5
    border.color: Theme.separator

    RowLayout {
        anchors.fill: parent
        anchors.margins: 2
        spacing: 2

        HistoryRangeSegment {
            label: picker.controller.ranges[0]
            selected: picker.controller.range === label
            onClicked: picker.controller.selectRange(label)
        }
        HistoryRangeSegment {
            label: picker.controller.ranges[1]
            selected: picker.controller.range === label
            onClicked: picker.controller.selectRange(label)
        }
        HistoryRangeSegment {
            label: picker.controller.ranges[2]
            selected: picker.controller.range === label
            onClicked: picker.controller.selectRange(label)
        }
    }
}
