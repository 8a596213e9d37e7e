import QtQuick
import WexloBar.Ui
import WexloBar.Shell

// One tab button of the popover's sidebar: the tab's symbol over its title. The three accent
// tabs (My Stack, History, Digest) are purple and carry a small sparkle badge.
Item {
    id: button

    property int tab: PopoverNavigation.Monitor
    property bool isSelected: false
    // True while the pointer is over the button.
    readonly property bool isHovered: pointer.containsMouse
    // Runs when the button is pressed.
    signal action()

    readonly property bool accent: PopoverNavigation.isAccent(tab)
    readonly property color fill: isSelected && accent ? Theme.withOpacity(Theme.purple, 0.1)
        : isSelected ? Theme.withOpacity(Theme.white, 0.08)
        : isHovered ? Theme.withOpacity(Theme.white, 0.05)
        : "transparent"
    readonly property color symbolColor: accent ? (isSelected ? Theme.purple : Theme.withOpacity(Theme.purple, 0.45))
        : (isSelected ? Theme.primary : Theme.tertiary)
    readonly property color titleColor: !isSelected ? Theme.tertiary : accent ? Theme.purple : Theme.primary

    implicitWidth: 46
    implicitHeight: label.implicitHeight + 14

    scale: isHovered ? 1.04 : 1
    Behavior on scale { NumberAnimation { duration: 200; easing.type: Easing.OutBack; easing.overshoot: 1.2 } }

    // The fill in two layers, since the two changes move at their own pace: the selection's
    // over 0.2 s, the hover's over 0.15 s, both easing out. Together they draw `fill`.
    Rectangle {
        id: background
        objectName: "sidebarButtonBackground"
        anchors.fill: parent
        anchors.leftMargin: 5
        anchors.rightMargin: 5
        radius: 8
        color: button.isSelected ? button.fill : "transparent"
        Behavior on color {
            enabled: button.WindowActivity.active
            ColorAnimation { duration: 200; easing.type: Easing.OutCubic }
        }

        Rectangle {
            objectName: "sidebarButtonHover"
            anchors.fill: parent
            radius: 8
            color: button.isSelected ? "transparent" : button.fill
            Behavior on color {
                enabled: button.WindowActivity.active
                ColorAnimation { duration: 150; easing.type: Easing.OutCubic }
            }
        }
    }

    Column {
        id: label
        anchors.left: background.left
        anchors.right: background.right
        anchors.verticalCenter: parent.verticalCenter
        spacing: 3

        Item {
            width: parent.width
            height: symbol.implicitHeight

            SymbolImage {
                id: symbol
                objectName: "sidebarSymbol"
                anchors.horizontalCenter: parent.horizontalCenter
                name: PopoverNavigation.icon(button.tab)
                size: 14
                weight: button.isSelected ? Theme.semibold : Theme.medium
                color: button.symbolColor
            }

            SymbolImage {
                objectName: "sidebarBadge"
                visible: button.accent
                name: "sparkle"
                size: 6
                weight: Theme.bold
                color: Theme.withOpacity(Theme.purple, button.isSelected ? 0.8 : 0.35)
                // 8 right of and 6 above the symbol's centre.
                x: symbol.x + symbol.width / 2 + 8 - width / 2
                y: symbol.y + symbol.height / 2 - 6 - height / 2
            }
        }

        Text {
            objectName: "sidebarTitle"
            width: parent.width
            text: PopoverNavigation.title(button.tab)
            textFormat: Text.PlainText
            horizontalAlignment: Text.AlignHCenter
            font: Theme.font(8, button.isSelected ? Theme.semibold : Theme.regular, -0.2)
            color: button.titleColor
            maximumLineCount: 1
            fontSizeMode: Text.HorizontalFit
            minimumPixelSize: 6
        }
    }

    MouseArea {
        id: pointer
        objectName: "sidebarButtonArea"
        anchors.fill: parent
        hoverEnabled: true
        onClicked: button.action()
    }
}
