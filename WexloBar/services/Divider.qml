import QtQuick
import WexloBar.Ui

// A hairline across its width, `indent` points in from the leading edge.
Item {
    id: divider

    property real indent: 0

    implicitHeight: 1

    Rectangle {
        x: divider.indent
        width: divider.width - divider.indent
        height: 1
        color: Theme.separator
    }
}
