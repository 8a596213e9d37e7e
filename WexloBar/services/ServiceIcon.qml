import QtQuick
import WexloBar.Ui
import WexloBar.Services

// A service's logo: its compiled-in image when the application ships one, else the first
// character of its name on a tinted square.
Item {
    id: icon

    property string name
    property real size: 22
    readonly property url assetSource: ServiceIconAsset.source(name)
    readonly property bool hasAsset: String(assetSource).length > 0
    readonly property real cornerRadius: 0.22 * size

    implicitWidth: size
    implicitHeight: size
    width: size
    height: size
    clip: true

    Image {
        objectName: "logo"
        visible: icon.hasAsset
        anchors.fill: parent
        source: icon.assetSource
        sourceSize.width: Math.ceil(icon.size * 2)
        sourceSize.height: Math.ceil(icon.size * 2)
        fillMode: Image.PreserveAspectFit
        smooth: true
        asynchronous: false
    }

    Rectangle {
        objectName: "letterSquare"
        visible: !icon.hasAsset
        anchors.fill: parent
        radius: icon.cornerRadius
        color: Theme.withOpacity(Theme.quaternary, 0.18)

        Text {
            objectName: "letter"
            anchors.centerIn: parent
            text: ServiceIconAsset.letter(icon.name)
            textFormat: Text.PlainText
            font: Theme.font(Math.max(1, Math.round(0.45 * icon.size)), Theme.semibold)
            color: Theme.tertiary
        }
    }
}
