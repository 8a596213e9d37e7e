import QtQuick
import QtQuick.Controls
import QtQuick.Layouts
import WexloBar.Ui
import WexloBar.Shell

// The review card over the whole popover: a dimmed backdrop and, sliding up from the bottom,
// a star rating with an optional name and comment, then the thanks. "Submit Review" only adds
// the review to the store; nothing else opens. The frame closes it on `dismissed()`; each new
// appearance starts from no stars.
Item {
    id: sheet

    required property StatusManager monitor
    signal dismissed()
    // The card has slid away after leave().
    signal gone()

    // Slides the card down and fades it with its backdrop, then raises `gone()`; at once while
    // the popover is hidden.
    function leave() {
        entrance.stop()
        if (!sheet.WindowActivity.active) {
            card.lowered = 1
            sheet.gone()
            return
        }
        exit.start()
    }

    objectName: "reviewSheet"
    implicitWidth: 380
    implicitHeight: 500

    ReviewForm {
        id: reviewForm
        objectName: "reviewForm"
        monitor: sheet.monitor
    }

    FontMetrics {
        id: fieldMetrics
        font: Theme.font(12)
    }

    // Black at 35 % over everything; a click closes the card, except while a review is sent.
    Rectangle {
        objectName: "reviewBackdrop"
        anchors.fill: parent
        color: Theme.withOpacity(Theme.black, 0.35)
        opacity: 1 - card.lowered

        MouseArea {
            anchors.fill: parent
            hoverEnabled: true
            acceptedButtons: Qt.AllButtons
            onClicked: (mouse) => {
                if (mouse.button === Qt.LeftButton && !reviewForm.submitting)
                    sheet.dismissed()
            }
            onWheel: (wheel) => wheel.accepted = true
        }
    }

    Item {
        id: card
        objectName: "reviewCard"

        // 0 standing on the bottom edge, 1 just below it and faded out.
        property real lowered: 0

        width: parent.width
        height: cardColumn.implicitHeight
        y: parent.height - height + lowered * height
        opacity: 1 - lowered

        // A new rating reshapes the form (the fields come, the card grows upwards) over
        // 0.28 s; its new height is laid out a moment after the rating, so the motion stays on
        // for the length of it.
        property bool followsRating: false
        clip: followsRating
        Behavior on height {
            enabled: card.followsRating && sheet.WindowActivity.active
            NumberAnimation { duration: 280; easing.type: Easing.OutCubic }
        }
        Connections {
            target: reviewForm
            function onRatingChanged() {
                card.followsRating = true
                ratingSettled.restart()
            }
        }
        Timer {
            id: ratingSettled
            interval: 300
            onTriggered: card.followsRating = false
        }

        NumberAnimation {
            id: entrance
            target: card
            property: "lowered"
            from: 1
            to: 0
            duration: 280
            easing.type: Easing.OutCubic
        }
        NumberAnimation {
            id: exit
            target: card
            property: "lowered"
            to: 1
            duration: 280
            easing.type: Easing.OutCubic
            onFinished: sheet.gone()
        }
        // Raised while the popover is hidden, it is simply there at the next opening.
        Component.onCompleted: {
            if (sheet.WindowActivity.active)
                entrance.start()
        }

        // Clicks on the card stay on it.
        MouseArea {
            anchors.fill: parent
            acceptedButtons: Qt.AllButtons
        }

        Rectangle {
            anchors.fill: parent
            radius: 16
            // The regular material, made opaque over the dimmed popover so the card reads.
            color: Qt.tint(Theme.windowBackground, Theme.regularMaterial)
            border.width: 0.5
            border.color: Theme.separator
        }

        ColumnLayout {
            id: cardColumn
            width: parent.width
            // On the card's bottom edge: while the card grows, the buttons stay and the rest
            // rises into the new room.
            y: card.height - height
            spacing: 0

            Rectangle {
                objectName: "reviewGrabber"
                implicitWidth: 32
                implicitHeight: 3
                radius: 1.5
                color: Theme.withOpacity(Theme.white, 0.2)
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 10
                Layout.bottomMargin: 16
            }

            ColumnLayout {
                objectName: "reviewFormContent"
                visible: !reviewForm.submitted
                spacing: 14
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 20

                Rectangle {
                    implicitWidth: 44
                    implicitHeight: 44
                    radius: 22
                    color: Theme.withOpacity(Theme.yellow, 0.12)
                    Layout.alignment: Qt.AlignHCenter

                    SymbolImage {
                        anchors.centerIn: parent
                        name: "star.fill"
                        size: 20
                        color: Theme.yellow
                    }
                }

                ColumnLayout {
                    spacing: 5
                    Layout.fillWidth: true

                    Text {
                        objectName: "reviewHeading"
                        text: "Enjoying WexloBar?"
                        textFormat: Text.PlainText
                        font: Theme.font(14, Theme.semibold)
                        color: Theme.primary
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "reviewSubheading"
                        text: "Your feedback helps others discover the app."
                        textFormat: Text.PlainText
                        wrapMode: Text.Wrap
                        font: Theme.font(11)
                        color: Theme.secondary
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                }

                Row {
                    objectName: "reviewStars"
                    spacing: 10
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 2
                    Layout.bottomMargin: 2

                    StarButton { form: reviewForm; value: 1 }
                    StarButton { form: reviewForm; value: 2 }
                    StarButton { form: reviewForm; value: 3 }
                    StarButton { form: reviewForm; value: 4 }
                    StarButton { form: reviewForm; value: 5 }
                }

                // The name and the comment, once a star is chosen; they rise into place.
                ColumnLayout {
                    id: fields
                    objectName: "reviewFields"

                    property real risen: 1

                    visible: reviewForm.rating > 0
                    spacing: 8
                    opacity: risen
                    transform: Translate { y: (1 - fields.risen) * 12 }
                    Layout.fillWidth: true

                    NumberAnimation {
                        id: fieldsEntrance
                        target: fields
                        property: "risen"
                        from: 0
                        to: 1
                        duration: 280
                        easing.type: Easing.OutCubic
                    }
                    onVisibleChanged: {
                        if (visible && fields.WindowActivity.active)
                            fieldsEntrance.start()
                    }

                    TextField {
                        objectName: "reviewName"
                        placeholderText: "Your name (optional)"
                        placeholderTextColor: Theme.tertiary
                        font: Theme.font(12)
                        color: Theme.primary
                        padding: 8
                        Layout.fillWidth: true
                        // The form keeps what can be stored; the field shows that.
                        text: reviewForm.username
                        onTextChanged: reviewForm.username = text
                        background: Rectangle {
                            radius: 7
                            color: Theme.withOpacity(Theme.white, 0.06)
                            border.width: 0.5
                            border.color: Theme.separator
                        }
                    }

                    // Three lines high whatever it holds; more scroll.
                    ScrollView {
                        objectName: "reviewCommentScroll"
                        Layout.fillWidth: true
                        Layout.preferredHeight: fieldMetrics.lineSpacing * 3 + 16
                        clip: true

                        TextArea {
                            objectName: "reviewComment"
                            placeholderText: "What do you think? (optional)"
                            placeholderTextColor: Theme.tertiary
                            textFormat: TextEdit.PlainText
                            wrapMode: TextEdit.Wrap
                            font: Theme.font(12)
                            color: Theme.primary
                            padding: 8
                            text: reviewForm.comment
                            onTextChanged: reviewForm.comment = text
                            background: Rectangle {
                                radius: 7
                                color: Theme.withOpacity(Theme.white, 0.06)
                                border.width: 0.5
                                border.color: Theme.separator
                            }
                        }
                    }
                }

                ProminentButton {
                    objectName: "submitReviewButton"
                    text: reviewForm.rating !== 0 ? "Submit Review" : "Pick a star rating first"
                    tint: reviewForm.rating >= 1 ? Theme.indigo : Theme.withOpacity(Theme.secondary, 0.3)
                    // With the rating, like everything in the form.
                    Behavior on tint {
                        enabled: sheet.WindowActivity.active
                        ColorAnimation { duration: 280; easing.type: Easing.OutCubic }
                    }
                    busy: reviewForm.submitting
                    enabled: reviewForm.canSubmit
                    Layout.fillWidth: true
                    onClicked: reviewForm.submit()
                }

                Text {
                    objectName: "notNowButton"
                    text: "Not now"
                    textFormat: Text.PlainText
                    font: Theme.font(12)
                    color: Theme.tertiary
                    enabled: !reviewForm.submitting
                    Layout.alignment: Qt.AlignHCenter

                    MouseArea {
                        anchors.fill: parent
                        anchors.margins: -4
                        onClicked: sheet.dismissed()
                    }
                }
            }

            ColumnLayout {
                objectName: "reviewThanks"
                visible: reviewForm.submitted
                spacing: 14
                Layout.fillWidth: true
                Layout.leftMargin: 20
                Layout.rightMargin: 20
                Layout.bottomMargin: 24

                Rectangle {
                    implicitWidth: 44
                    implicitHeight: 44
                    radius: 22
                    color: Theme.withOpacity(Theme.green, 0.12)
                    Layout.alignment: Qt.AlignHCenter

                    SymbolImage {
                        anchors.centerIn: parent
                        name: "checkmark.circle.fill"
                        size: 22
                        color: Theme.green
                    }
                }

                ColumnLayout {
                    spacing: 4
                    Layout.fillWidth: true

                    Text {
                        objectName: "thanksTitle"
                        text: "Thanks for the feedback!"
                        textFormat: Text.PlainText
                        font: Theme.font(14, Theme.semibold)
                        color: Theme.primary
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                    Text {
                        objectName: "thanksDetail"
                        text: "It means a lot to an indie app."
                        textFormat: Text.PlainText
                        font: Theme.font(11)
                        color: Theme.secondary
                        horizontalAlignment: Text.AlignHCenter
                        Layout.fillWidth: true
                    }
                }

                ProminentButton {
                    objectName: "reviewDoneButton"
                    text: "Done"
                    tint: Theme.green
                    Layout.alignment: Qt.AlignHCenter
                    onClicked: sheet.dismissed()
                }
            }
        }
    }
}
