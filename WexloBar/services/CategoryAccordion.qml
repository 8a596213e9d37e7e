import QtQuick
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// A category's section of the catalogue, as its header: the chevron (a quarter turn while the
// section is open), the category's name and "enabled / total". Its whole area takes the click
// that opens or closes the section; the open section's rows follow it in the catalogue's list.
Item {
    id: section

    property string category
    property int enabledCount: 0
    property int total: 0
    property bool isExpanded: false
    signal headerTap()

    implicitHeight: header.implicitHeight + 20

    RowLayout {
        id: header
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        anchors.rightMargin: 12
        spacing: 8

        SymbolImage {
            objectName: "chevron"
            Layout.preferredWidth: 12
            name: "chevron.right"
            size: 10
            weight: Theme.semibold
            color: Theme.secondary
            rotation: section.isExpanded ? 90 : 0
            Behavior on rotation { NumberAnimation { duration: 280; easing.type: Easing.OutCubic } }
        }

        Text {
            objectName: "title"
            text: section.category
            textFormat: Text.PlainText
            font: Theme.font(12, Theme.semibold)
            color: Theme.primary
        }

        Item { Layout.fillWidth: true }

        EqualWidthDigits {
            objectName: "count"
            text: section.enabledCount + " / " + section.total
            font: Theme.font(11)
            color: Theme.secondary
        }
    }

    MouseArea {
        objectName: "headerArea"
        anchors.fill: parent
        onClicked: section.headerTap()
    }
}
