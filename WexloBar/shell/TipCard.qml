import QtQuick
import QtQuick.Layouts
import WexloBar.Ui

// The shape both tip cards share: the card's symbol in its accent colour, a column of text
// (the card's own children), a close button at the far end, all on a faint fill of the accent
// with a hairline of it. The close button raises `dismissed()`.
Item {
    id: card

    property color accent: Theme.purple
    property string symbol
    default property alias content: textColumn.data
    signal dismissed()

    implicitWidth: row.implicitWidth + 20
    implicitHeight: row.implicitHeight + 20

    Rectangle {
        anchors.fill: parent
        radius: 10
        color: Theme.withOpacity(card.accent, 0.06)
        border.width: 0.5
        border.color: Theme.withOpacity(card.accent, 0.15)
    }

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 10
        spacing: 10

        SymbolImage {
            objectName: "tipSymbol"
            name: card.symbol
            size: 16
            color: card.accent
            Layout.preferredWidth: 28
            Layout.alignment: Qt.AlignVCenter
        }

        // Takes the width up to the close button; it may get less height than it asks for
        // when the card is held to a maximum, and a card's body gives way first.
        ColumnLayout {
            id: textColumn
            spacing: 3
            Layout.fillWidth: true
            Layout.fillHeight: true
            Layout.alignment: Qt.AlignVCenter
        }

        Item {
            objectName: "tipCloseButton"
            implicitWidth: closeGlyph.implicitWidth + 12
            implicitHeight: closeGlyph.implicitHeight + 12
            Layout.alignment: Qt.AlignVCenter

            SymbolImage {
                id: closeGlyph
                anchors.centerIn: parent
                name: "xmark"
                size: 9
                weight: Theme.semibold
                color: Theme.quaternary
            }
            // The whole padded square answers.
            MouseArea {
                anchors.fill: parent
                onClicked: card.dismissed()
            }
        }
    }
}
