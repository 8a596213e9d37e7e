import QtQuick
import WexloBar.Ui
import WexloBar.Services

// One row of the catalogue's flat list: a section's header, or a service of the open section
// on the open rows' faint fill. The row that ends a section carries the full-width divider.
Item {
    id: entry

    required property bool isHeader
    required property string name
    required property int enabledCount
    required property int total
    required property bool isExpanded
    required property bool isEnabled
    required property bool isInert
    required property bool isLast
    required property bool endsSection
    required property ServiceCatalogueModel list

    implicitHeight: (isHeader ? accordion.implicitHeight : serviceRow.implicitHeight)
                    + (endsSection ? sectionDivider.implicitHeight : 0)

    CategoryAccordion {
        id: accordion
        objectName: "accordion"
        visible: entry.isHeader
        width: entry.width
        category: entry.isHeader ? entry.name : ""
        enabledCount: entry.enabledCount
        total: entry.total
        isExpanded: entry.isExpanded
        onHeaderTap: entry.list.toggleCategory(entry.name)
    }

    Rectangle {
        visible: !entry.isHeader
        width: entry.width
        height: serviceRow.implicitHeight
        color: Theme.withOpacity(Theme.white, 0.04)

        ServiceToggleRow {
            id: serviceRow
            objectName: "toggleRow"
            width: parent.width
            name: entry.isHeader ? "" : entry.name
            isEnabled: entry.isEnabled
            isDisabled: entry.isInert
            showsDivider: !entry.isLast
            onToggle: entry.list.toggle(entry.name)
        }
    }

    Divider {
        id: sectionDivider
        objectName: "sectionDivider"
        visible: entry.endsSection
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
    }
}
