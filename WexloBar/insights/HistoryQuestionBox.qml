import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Insights

// The question box under the History list: the response panel (rate limit, loading line,
// error or the AI answer), the suggestion chips while idle, and the input row. Every decision
// is the controller's; this only shows it and passes the user's input on. A column, not a
// layout: its parts come and go, and a column follows their room as it changes.
Column {
    id: box

    required property IncidentHistoryController controller
    readonly property IncidentChatManager chat: controller.chatManager
    readonly property string panel: controller.chatPanel

    spacing: 0

    Rectangle {
        width: box.width
        height: 1
        color: Theme.separator
    }

    // The response panel, while the box is not idle. It and the suggestions come and go fading
    // and moving in from the bottom edge over 0.3 s, easing out.
    EdgeReveal {
        objectName: "responsePanel"
        width: box.width
        edge: Qt.BottomEdge
        duration: 300
        shown: box.panel.length > 0
        Component.onCompleted: jump()

        Column {
            width: parent.width

            Item {
                objectName: "rateLimitLine"
                visible: box.panel === "coolingDown"
                width: parent.width
                height: rateLimitRow.implicitHeight + 16
                RowLayout {
                    id: rateLimitRow
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 24)
                    spacing: 6
                    SymbolImage {
                        name: "thermometer.sun.fill"
                        size: 12
                        color: Theme.orange
                    }
                    Text {
                        objectName: "rateLimitText"
                        Layout.fillWidth: true
                        text: "Rate limit reached. Try again in a few minutes."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.font(11)
                        color: Theme.secondary
                    }
                }
            }

            Item {
                objectName: "loadingLine"
                visible: box.panel === "loading"
                width: parent.width
                height: loadingRow.implicitHeight + 16
                RowLayout {
                    id: loadingRow
                    x: 12
                    y: 8
                    width: parent.width - 24
                    spacing: 6
                    BreathingSparkle { size: 11 }
                    Text {
                        objectName: "loadingText"
                        Layout.fillWidth: true
                        text: box.controller.loadingLine
                        textFormat: Text.PlainText
                        font: Theme.font(11)
                        color: Theme.secondary
                    }
                }
            }

            Item {
                objectName: "errorLine"
                visible: box.panel === "error"
                width: parent.width
                height: errorRow.implicitHeight + 16
                RowLayout {
                    id: errorRow
                    anchors.centerIn: parent
                    width: Math.min(implicitWidth, parent.width - 24)
                    spacing: 6
                    SymbolImage {
                        name: "exclamationmark.triangle"
                        size: 11
                        color: Theme.orange
                    }
                    Text {
                        objectName: "chatErrorText"
                        Layout.fillWidth: true
                        text: box.chat.error
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.font(11)
                        color: Theme.secondary
                    }
                }
            }

            // The answer card, made anew for every answer so that it fades in.
            Loader {
                id: answerCard
                objectName: "answerCard"
                width: parent.width
                // Its card's height, and none once the card is gone (a Loader keeps the
                // size of what it last held).
                height: status === Loader.Ready ? implicitHeight : 0
                readonly property bool shows: box.panel === "answer"
                onShowsChanged: show()
                Component.onCompleted: show()
                function show() {
                    if (shows)
                        setSource(Qt.resolvedUrl("HistoryAnswerCard.qml"), { controller: box.controller })
                    else
                        source = ""
                }
            }

            Rectangle {
                width: parent.width
                height: 1
                color: Theme.separator
            }
        }
    }

    // The suggestions, only while the box is idle.
    EdgeReveal {
        objectName: "suggestions"
        width: box.width
        edge: Qt.BottomEdge
        duration: 300
        shown: box.panel.length === 0
        Component.onCompleted: jump()

        Flickable {
            width: parent.width
            height: chips.implicitHeight + 12
            contentWidth: chips.implicitWidth + 24
            contentHeight: height
            flickableDirection: Flickable.HorizontalFlick
            boundsBehavior: Flickable.StopAtBounds
            clip: true

            Row {
                id: chips
                x: 12
                y: 6
                spacing: 6
                HistorySuggestionChip {
                    objectName: "suggestion0"
                    label: box.controller.suggestionLabels[0]
                    onClicked: box.controller.askSuggestion(0)
                }
                HistorySuggestionChip {
                    objectName: "suggestion1"
                    label: box.controller.suggestionLabels[1]
                    onClicked: box.controller.askSuggestion(1)
                }
                HistorySuggestionChip {
                    objectName: "suggestion2"
                    label: box.controller.suggestionLabels[2]
                    onClicked: box.controller.askSuggestion(2)
                }
            }
        }
    }

    Item {
        objectName: "inputRow"
        width: box.width
        height: inputLine.implicitHeight + 16

        RowLayout {
            id: inputLine
            x: 12
            y: 8
            width: parent.width - 24
            spacing: 6

            BreathingSparkle { size: 11 }

            TextField {
                id: field
                objectName: "questionField"
                Layout.fillWidth: true
                padding: 0
                background: null
                placeholderText: "Ask about this history…"
                placeholderTextColor: Theme.tertiary
                color: Theme.primary
                selectionColor: Theme.withOpacity(Theme.purple, 0.5)
                font: Theme.font(11)
                text: box.controller.question
                onTextEdited: box.controller.question = text
                onAccepted: box.controller.submitQuestion()
            }

            // The spinner and the send button take turns with the loading, each fading in
            // over 0.3 s as it comes.
            Item {
                id: sendSpinner
                objectName: "sendSpinner"
                visible: box.chat.isLoading
                implicitWidth: 16
                implicitHeight: 16
                onVisibleChanged: {
                    if (visible && box.WindowActivity.active)
                        spinnerFade.restart()
                }
                NumberAnimation {
                    id: spinnerFade
                    target: sendSpinner
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 300
                    easing.type: Easing.OutCubic
                }
                BusyIndicator {
                    anchors.centerIn: parent
                    width: 22
                    height: 22
                    padding: 0
                    scale: 0.55
                    running: parent.visible && box.WindowActivity.active
                    palette.dark: Theme.secondary
                }
            }

            AbstractButton {
                id: sendButton
                objectName: "sendButton"
                visible: !box.chat.isLoading
                enabled: box.controller.canSend
                readonly property color tint: box.controller.canSend ? Theme.purple : Theme.secondary
                implicitWidth: sendSymbol.implicitWidth
                implicitHeight: sendSymbol.implicitHeight
                onClicked: box.controller.submitQuestion()
                onVisibleChanged: {
                    if (visible && box.WindowActivity.active)
                        sendFade.restart()
                }
                NumberAnimation {
                    id: sendFade
                    target: sendButton
                    property: "opacity"
                    from: 0
                    to: 1
                    duration: 300
                    easing.type: Easing.OutCubic
                }
                SymbolImage {
                    id: sendSymbol
                    name: "arrow.up.circle.fill"
                    size: 17
                    color: sendButton.tint
                }
            }
        }
    }

    // A question went out: the field keeps its text but gives up the focus.
    Connections {
        target: box.controller
        function onQuestionSent() { field.focus = false }
    }
}
