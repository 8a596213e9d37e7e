import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Services

// One service of the My Stack sheet: its logo, its name and its mark, a filled purple check
// while it is in My Stack and an empty circle otherwise. The whole padded row takes the click,
// its empty middle included; it has no fill, separator or hover look of its own.
Item {
    id: row

    property string name
    property bool isSelected: false
    signal toggle()

    implicitHeight: content.implicitHeight + 14

    // Under the row's content, which takes no clicks of its own.
    AbstractButton {
        objectName: "rowButton"
        anchors.fill: parent
        hoverEnabled: false
        // The keyboard stays in the search field.
        focusPolicy: Qt.NoFocus
        background: null
        onClicked: row.toggle()
    }

    RowLayout {
        id: content
        x: 14
        y: 7
        width: row.width - 28
        spacing: 10

        ServiceIcon {
            objectName: "icon"
            name: row.name
            size: 20
        }

        Text {
            objectName: "name"
            Layout.fillWidth: true
            text: row.name
            textFormat: Text.PlainText
            font: Theme.font(12)
            color: Theme.primary
            elide: Text.ElideRight
            maximumLineCount: 1
        }

        SymbolImage {
            id: mark
            objectName: "mark"
            name: row.isSelected ? "checkmark.circle.fill" : "circle"
            size: 15
            color: row.isSelected ? Theme.purple : Theme.secondary
        }
    }

    // A change of the mark pops it briefly, as a short spring would.
    onIsSelectedChanged: {
        if (row.WindowActivity.active)
            pop.restart()
    }
    NumberAnimation {
        id: pop
        target: mark
        property: "scale"
        from: 0.8
        to: 1.0
        duration: 200
        easing.type: Easing.OutBack
    }
}
