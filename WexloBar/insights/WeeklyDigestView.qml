import QtQuick
import WexloBar.Insights

// The Digest tab's content, one screen from the manager's state, the first that holds: the
// digest, the loader, the error, or the start screen. A screen is made anew whenever the
// state changes.
Item {
    id: view

    required property WeeklyDigestManager manager
    // The My Stack names that "Try Again" and "Generate Digest" send.
    property var myStack: []

    // "digest", "loading", "error" or "start".
    readonly property string phase: view.manager.hasResult ? "digest"
        : view.manager.isLoading ? "loading"
        : view.manager.hasError ? "error"
        : "start"

    CopyConfirmation { id: copier }

    // The digest and the loader.
    Loader {
        id: showLoader
        objectName: "showLoader"
        width: parent.width
        height: view.phase === "digest" ? parent.height : Math.min(parent.height, implicitHeight)
        anchors.verticalCenter: parent.verticalCenter
    }
    // The two screens that ask for a digest, with the stack as it stands.
    Loader {
        id: askLoader
        objectName: "askLoader"
        width: parent.width
        height: Math.min(parent.height, implicitHeight)
        anchors.verticalCenter: parent.verticalCenter
    }
    Binding {
        target: askLoader.item
        when: askLoader.item !== null
        property: "myStack"
        value: view.myStack
    }

    function show() {
        const screens = {
            digest: [showLoader, "DigestScreen.qml", { manager: view.manager, copier: copier }],
            loading: [showLoader, "DigestLoader.qml", { objectName: "digestLoader" }],
            error: [askLoader, "DigestErrorScreen.qml", { manager: view.manager, myStack: view.myStack }],
            start: [askLoader, "DigestStartScreen.qml", { manager: view.manager, myStack: view.myStack }]
        }
        const screen = screens[view.phase]
        const other = screen[0] === showLoader ? askLoader : showLoader
        other.source = ""
        screen[0].setSource(Qt.resolvedUrl(screen[1]), screen[2])
    }

    onPhaseChanged: show()
    Component.onCompleted: show()
}
