import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The operator's console of the motion cards: a text typed into a row goes to
// its card as it stands, past the emergency-stop gate, so the rows work only
// for a user with permission while nothing runs (the managers refuse the same).
// The card's reply reaches the message line through the log.
KWindow {
    id: dialog
    objectName: "mccCmdDialog"
    width: 400
    height: secondCard ? 150 : 100
    title: titleText
    titleText: "Mcc命令"

    readonly property var motion: typeof motionManager !== "undefined" ? motionManager : null
    readonly property var second: typeof secondMotionManager !== "undefined" ? secondMotionManager : null
    readonly property var texts: typeof motionDialogs !== "undefined" ? motionDialogs : null
    readonly property bool secondCard: texts !== null && texts.secondCard === true
    readonly property bool allowed: texts !== null && texts.consoleAllowed === true
    readonly property int historyLength: 10 // commands each row offers again

    // One row: an editable box with the commands sent from it, newest first,
    // and its send button. The Enter key also leaves no entry selected.
    component ConsoleRow: RowLayout {
        id: row

        property alias box: box
        property alias button: button
        property var history: []

        signal send(string text)

        function submit(fromEnter) {
            var text = box.editText
            if (text.length > 0) {
                row.send(text)
                var h = row.history.filter(function (t) { return t !== text })
                h.unshift(text)
                row.history = h.slice(0, dialog.historyLength)
            }
            if (fromEnter)
                box.currentIndex = -1
            box.editText = ""
        }

        spacing: 6

        ComboBox {
            id: box
            objectName: row.objectName + "Box"
            Layout.fillWidth: true
            implicitHeight: 30
            editable: true
            enabled: dialog.allowed
            model: row.history
            currentIndex: -1
            onAccepted: row.submit(true)
        }
        KButton {
            id: button
            objectName: row.objectName + "Button"
            enabled: dialog.allowed
            onClicked: row.submit(false)
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 40
        spacing: 8

        ConsoleRow {
            objectName: "card1"
            Layout.fillWidth: true
            button.text: "发送"
            onSend: function (text) {
                if (dialog.motion !== null && typeof dialog.motion.getMccResponse === "function")
                    dialog.motion.getMccResponse(text)
            }
        }
        ConsoleRow {
            objectName: "card2"
            Layout.fillWidth: true
            visible: dialog.secondCard
            button.text: "卡2发送"
            onSend: function (text) {
                if (dialog.second !== null && typeof dialog.second.second_getMccResponse === "function")
                    dialog.second.second_getMccResponse(text)
            }
        }
        Item { Layout.fillHeight: true }
    }
}
