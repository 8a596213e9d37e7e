import QtQuick
import WexloBar.Ui
import WexloBar.Insights

// A day's title above its card in the History list; no background of its own.
Item {
    id: header

    // The day key ("yyyy-MM-dd") the list gives its section delegates.
    required property string section
    // The list's model, whose titles follow each load: a header outlives the load it was made for.
    readonly property IncidentHistoryModel days: ListView.view ? ListView.view.model as IncidentHistoryModel : null

    objectName: "dayHeader:" + section
    implicitWidth: title.implicitWidth + 28
    implicitHeight: title.implicitHeight + 14

    Text {
        id: title
        objectName: "dayTitle"
        x: 14
        y: 10
        text: header.days ? header.days.dayTitles[header.section] ?? "" : ""
        textFormat: Text.PlainText
        font: Theme.font(10, Theme.semibold)
        color: Theme.tertiary
    }
}
