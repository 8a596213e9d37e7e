import QtQuick
import QtQuick.Controls
import WexloBar.Ui
import WexloBar.Services

// The ranked matches while the search field has text: a switch row per service, best match
// first, each but the last with a divider indented 38 points below it; "No services found"
// when nothing matches.
Item {
    id: resultsList

    required property ServiceResultsModel results

    ListView {
        id: view
        objectName: "resultList"
        anchors.fill: parent
        clip: true
        boundsBehavior: Flickable.StopAtBounds
        model: resultsList.results
        reuseItems: false
        currentIndex: -1
        highlightFollowsCurrentItem: false

        ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

        delegate: ServiceToggleRow {
            required property bool isInert
            required property bool isLast
            required property ServiceResultsModel list
            required name
            required isEnabled
            objectName: "result:" + name
            width: ListView.view.width
            isDisabled: isInert
            showsDivider: !isLast
            onToggle: list.toggle(name)
        }
    }

    Text {
        objectName: "noResults"
        visible: view.count === 0
        anchors.left: parent.left
        anchors.right: parent.right
        y: 32
        horizontalAlignment: Text.AlignHCenter
        text: "No services found"
        textFormat: Text.PlainText
        font: Theme.font(12)
        color: Theme.secondary
    }
}
