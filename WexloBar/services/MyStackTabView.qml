import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// The My Stack tab: the stack-health card while the stack is not empty and a score is there,
// the "My Stack" card (the set-up button, or the chips and the edit button), and once a stack
// exists the card of what it powers. The health is computed again each time the tab comes on
// screen and after each change of the stack; the sheet opens over the whole popover window.
Item {
    id: root
    objectName: "myStackTabView"

    required property StatusManager monitor
    readonly property alias controller: controller

    MyStackController {
        id: controller
        monitor: root.monitor
    }

    ViewAppearance {
        active: root.WindowActivity.active
        onAppeared: controller.tabAppeared()
    }

    ScrollView {
        id: scroll
        objectName: "myStackScroll"
        anchors.fill: parent
        contentWidth: availableWidth
        clip: true

        Item {
            width: scroll.availableWidth
            implicitHeight: column.implicitHeight + 24 + 8

            ColumnLayout {
                id: column
                objectName: "myStackColumn"
                x: 12
                y: 12
                width: parent.width - 24
                spacing: 12

                // Made with the score it shows, so that only later scores move its ring.
                Loader {
                    id: healthCard
                    objectName: "healthCard"
                    visible: item !== null
                    Layout.fillWidth: true

                    function sync() {
                        if (controller.showsHealth && !item)
                            setSource(Qt.resolvedUrl("StackHealthWidget.qml"),
                                      { objectName: "healthWidget", score: controller.healthScore })
                        else if (!controller.showsHealth)
                            source = ""
                    }
                    Component.onCompleted: sync()

                    Connections {
                        target: controller
                        function onHealthChanged() { healthCard.sync() }
                    }
                    Binding {
                        target: healthCard.item
                        when: healthCard.item !== null
                        property: "score"
                        value: controller.healthScore
                    }
                }

                ProSection {
                    id: stackCard
                    objectName: "stackCard"
                    Layout.fillWidth: true
                    title: "My Stack"
                    icon: "square.stack.3d.up.fill"

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 8

                        Text {
                            objectName: "stackDescription"
                            Layout.fillWidth: true
                            text: "Select the services you use. AI features will tailor analysis to your specific stack."
                            textFormat: Text.PlainText
                            font: Theme.font(10)
                            color: Theme.secondary
                            wrapMode: Text.Wrap
                        }

                        AbstractButton {
                            id: setUpButton
                            objectName: "setUpButton"
                            visible: !controller.hasStack
                            Layout.fillWidth: true
                            leftPadding: 10
                            rightPadding: 10
                            topPadding: 6
                            bottomPadding: 6
                            onClicked: controller.openStackSheet("my_stack_setup")

                            background: Rectangle {
                                radius: 7
                                color: Theme.withOpacity(Theme.purple, 0.07)
                                border.width: 0.5
                                border.color: Theme.withOpacity(Theme.purple, 0.20)
                            }
                            // Centred in the button's whole width.
                            contentItem: RowLayout {
                                spacing: 4
                                opacity: setUpButton.down ? 0.6 : 1

                                Item { Layout.fillWidth: true }
                                SymbolImage {
                                    name: "plus.circle"
                                    size: 11
                                    color: Theme.purple
                                }
                                Text {
                                    objectName: "setUpText"
                                    text: "Set up My Stack"
                                    textFormat: Text.PlainText
                                    font: Theme.font(12)
                                    color: Theme.purple
                                }
                                Item { Layout.fillWidth: true }
                            }
                        }

                        FlowLayout {
                            id: chips
                            objectName: "stackChips"
                            visible: controller.hasStack
                            Layout.fillWidth: true
                            spacing: 4

                            Repeater {
                                model: controller.chips

                                delegate: StackChip {
                                    required property string modelData
                                    objectName: "chip:" + modelData
                                    name: modelData
                                    maximumWidth: parent ? parent.width : Infinity
                                }
                            }
                        }

                        AbstractButton {
                            id: editButton
                            objectName: "editButton"
                            visible: controller.hasStack
                            padding: 0
                            background: null
                            onClicked: controller.openStackSheet("my_stack_edit")

                            contentItem: RowLayout {
                                spacing: 4
                                opacity: editButton.down ? 0.6 : 1

                                SymbolImage {
                                    name: "pencil"
                                    size: 10
                                    color: Theme.secondary
                                }
                                Text {
                                    objectName: "editText"
                                    text: controller.editText
                                    textFormat: Text.PlainText
                                    font: Theme.font(11)
                                    color: Theme.secondary
                                }
                            }
                        }
                    }
                }

                ProSection {
                    objectName: "poweredCard"
                    visible: controller.hasStack
                    Layout.fillWidth: true
                    title: "Powered by My Stack"
                    icon: "sparkles"

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 6

                        StackPowerRow {
                            objectName: "power:Incident Pulse"
                            Layout.fillWidth: true
                            icon: "waveform.path.ecg"
                            label: "Incident Pulse"
                            detail: "Analysis tailored to your services"
                        }
                        StackPowerRow {
                            objectName: "power:Weekly Digest"
                            Layout.fillWidth: true
                            icon: "text.document.fill"
                            label: "Weekly Digest"
                            detail: "Stack-specific summary every Monday"
                        }
                        StackPowerRow {
                            objectName: "power:History Chat"
                            Layout.fillWidth: true
                            icon: "clock.arrow.circlepath"
                            label: "History Chat"
                            detail: "AI answers scoped to your stack"
                        }
                    }
                }
            }
        }
    }

    MyStackSheet {
        objectName: "myStackSheet"
        controller: root.controller.sheet
        onDismissRequested: controller.showMyStackSheet = false
    }
}
