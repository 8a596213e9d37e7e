import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// The sheet in which the user picks the services of My Stack: a modal card of 320 × 440 in
// the middle of the popover window, above the tab. Its header counts the selection and closes
// it with "Done"; the search field filters by name at every keystroke; the list shows every
// service by category with the current category's header pinned at the top. "Clear selection"
// empties My Stack. Each presentation has a controller of its own, so it opens with an empty
// search; however it closes, the presentation ends.
Popup {
    id: sheet

    // The presentation's controller; null closes the sheet.
    property MyStackSheetController controller: null
    readonly property int body: controller ? controller.body : MyStackSheetController.Loading
    readonly property bool hasSelection: controller ? controller.hasSelection : false

    // Done, Escape: the presenter ends the presentation.
    signal dismissRequested()

    parent: Overlay.overlay
    modal: true
    dim: true
    focus: true
    width: 320
    height: 440
    padding: 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? Math.round((parent.height - height) / 2) : 0
    closePolicy: Popup.CloseOnEscape

    onControllerChanged: {
        if (sheet.controller)
            open()
        else
            close()
    }
    onOpened: searchBar.focusField()
    onClosed: {
        if (sheet.controller)
            sheet.dismissRequested()
    }

    // Opaque: the tab must not show through the sheet.
    background: Rectangle {
        color: Theme.windowBackground
        radius: 12

        Rectangle {
            anchors.fill: parent
            radius: 12
            color: Theme.regularMaterial
            border.width: 0.5
            border.color: Theme.separator
        }
    }

    // A child, not the content item: the content item is built late and its ids would not be.
    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        RowLayout {
            objectName: "sheetHeader"
            Layout.fillWidth: true
            Layout.leftMargin: 16
            Layout.rightMargin: 16
            Layout.topMargin: 14
            Layout.bottomMargin: 10
            spacing: 8

            SymbolImage {
                name: "square.stack.3d.up.fill"
                size: 13
                color: Theme.purple
            }
            Text {
                objectName: "sheetTitle"
                text: "My Stack"
                textFormat: Text.PlainText
                font: Theme.font(13, Theme.semibold)
                color: Theme.primary
            }
            Item { Layout.fillWidth: true }

            Rectangle {
                objectName: "selectedBadge"
                visible: sheet.hasSelection
                implicitWidth: selectedText.implicitWidth + 14
                implicitHeight: selectedText.implicitHeight + 6
                radius: height / 2
                color: Theme.withOpacity(Theme.purple, 0.12)

                Text {
                    id: selectedText
                    objectName: "selectedText"
                    anchors.centerIn: parent
                    text: sheet.controller ? sheet.controller.selectedText : ""
                    textFormat: Text.PlainText
                    font: Theme.font(10, Theme.medium)
                    color: Theme.purple
                }
            }

            AbstractButton {
                id: doneButton
                objectName: "doneButton"
                focusPolicy: Qt.NoFocus
                padding: 0
                background: null
                onClicked: sheet.close()

                contentItem: Text {
                    text: "Done"
                    textFormat: Text.PlainText
                    font: Theme.font(12, Theme.semibold)
                    color: Theme.purple
                    opacity: doneButton.down ? 0.6 : 1
                }
            }
        }

        ServiceSearchBar {
            id: searchBar
            objectName: "sheetSearchBar"
            Layout.fillWidth: true
            sideMargin: 14
            bottomMargin: 8
            verticalPadding: 7
            radius: 8
            fill: Theme.controlBackground
            outlineColors: [Theme.separator, Theme.separator]
            symbolSize: 11
            text: sheet.controller ? sheet.controller.searchText : ""
            onEdited: (text) => {
                if (sheet.controller)
                    sheet.controller.searchText = text
            }
            onCleared: {
                if (sheet.controller)
                    sheet.controller.clearSearch()
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.separator
            opacity: 0.5
        }

        Item {
            objectName: "sheetBody"
            Layout.fillWidth: true
            Layout.fillHeight: true

            ColumnLayout {
                id: loading
                objectName: "loadingState"
                visible: sheet.body === MyStackSheetController.Loading
                anchors.centerIn: parent
                spacing: 8

                BusyIndicator {
                    Layout.alignment: Qt.AlignHCenter
                    running: loading.visible && sheet.opened && loading.WindowActivity.active
                    scale: 0.7
                    palette.dark: Theme.secondary
                }
                Text {
                    objectName: "loadingText"
                    Layout.alignment: Qt.AlignHCenter
                    text: "Loading services…"
                    textFormat: Text.PlainText
                    font: Theme.font(11)
                    color: Theme.secondary
                }
            }

            Text {
                objectName: "noMatch"
                visible: sheet.body === MyStackSheetController.NoMatch
                anchors.centerIn: parent
                width: parent.width - 28
                horizontalAlignment: Text.AlignHCenter
                text: sheet.controller ? sheet.controller.noMatchText : ""
                textFormat: Text.PlainText
                font: Theme.font(12)
                color: Theme.secondary
                // The search text comes back whole, however long: it wraps, even within a word.
                wrapMode: Text.Wrap
            }

            ListView {
                id: list
                objectName: "stackList"
                visible: sheet.body === MyStackSheetController.List
                anchors.fill: parent
                clip: true
                boundsBehavior: Flickable.StopAtBounds
                model: sheet.controller ? sheet.controller.groupedServices : null
                reuseItems: false
                currentIndex: -1
                highlightFollowsCurrentItem: false
                footer: Item { height: 8 }

                ScrollBar.vertical: ScrollBar { policy: ScrollBar.AsNeeded }

                section.property: "section"
                section.criteria: ViewSection.FullString
                section.labelPositioning: ViewSection.InlineLabels | ViewSection.CurrentLabelAtStart
                section.delegate: StackSectionHeader {
                    required property string section
                    objectName: "section:" + section
                    width: ListView.view.width
                    name: section
                }

                delegate: StackServiceRow {
                    required property MyStackSheetModel list
                    required name
                    required isSelected
                    objectName: "stackRow:" + name
                    width: ListView.view.width
                    onToggle: list.toggle(name)
                }
            }
        }

        ColumnLayout {
            objectName: "clearArea"
            visible: sheet.hasSelection
            Layout.fillWidth: true
            spacing: 0

            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 1
                color: Theme.separator
                opacity: 0.5
            }

            AbstractButton {
                id: clearButton
                objectName: "clearSelectionButton"
                Layout.fillWidth: true
                focusPolicy: Qt.NoFocus
                topPadding: 9
                bottomPadding: 9
                background: null
                onClicked: {
                    if (sheet.controller)
                        sheet.controller.clearSelection()
                }

                contentItem: Text {
                    text: "Clear selection"
                    textFormat: Text.PlainText
                    font: Theme.font(11)
                    color: Theme.secondary
                    horizontalAlignment: Text.AlignHCenter
                    opacity: clearButton.down ? 0.6 : 1
                }
            }
        }
    }
}
