import QtQuick
import WexloBar.Ui
import WexloBar.Settings

// A titled card of the Settings tab: the card look of ProSection, with the symbol in a colour
// of its own.
ProSection {
    headerSpacing: 6
}
