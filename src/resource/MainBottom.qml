import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The message area: drawing prompts, system messages and warnings on three
// pages, and the command line of the motion card.
Item {
    id: bottom

    readonly property int maxPageLength: 10000 // characters
    readonly property int dropLength: 1000 // characters dropped when a page is full
    readonly property int historyLength: 10 // commands

    // Sent commands, oldest first, and the entry the Up and Down keys show.
    property var history: []
    property int historyIndex: -1

    // The card takes commands from operators who may edit, and only while the
    // machine is free: its console refuses them while anything holds it.
    readonly property bool commandAllowed: cutter.userPermission > 0 && cutter.isRunning !== true
                                           && !(typeof dualPlatform !== "undefined" && dualPlatform.isRunning === true)
                                           && !(typeof cutter.machineBusy === "string" && cutter.machineBusy !== "")

    // Texts come from devices and peers: appended as plain text, never as markup.
    function appendLine(page, area, text) {
        tabs.currentIndex = page
        var line = new Date().toLocaleString(Qt.locale(), Locale.LongFormat) + " >> " + text
        if (area.length > 0)
            line = "\n" + line
        area.insert(area.length, line)
        if (area.length > maxPageLength) {
            area.remove(0, dropLength)
            // Without its undo history the page cannot bring the dropped text back.
            area.textDocument.undoRedoEnabled = false
            area.textDocument.undoRedoEnabled = true
        }
        area.cursorPosition = area.length
    }

    function remember(text) {
        if (history.length === 0 || history[history.length - 1] !== text) {
            var h = history.slice()
            h.push(text)
            if (h.length > historyLength)
                h.shift()
            history = h
        }
        historyIndex = history.length
    }

    function stepHistory(step) {
        if (history.length === 0)
            return
        historyIndex = ((historyIndex + step) % history.length + history.length) % history.length
        commandField.text = history[historyIndex]
    }

    function send() {
        var text = commandField.text
        if (text.length === 0 || !commandAllowed)
            return
        if (typeof motionManager !== "undefined")
            motionManager.getMccResponse(text)
        console.info(text)
        remember(text)
        commandField.text = ""
    }

    Connections {
        target: typeof drawingView !== "undefined" ? drawingView : null
        ignoreUnknownSignals: true
        function onNotifyDrawInfo(text) { bottom.appendLine(0, drawArea, text) }
        function onNotifyMessage(text) { bottom.appendLine(1, systemArea, text) }
        function onNotifyWarning(text, type) { bottom.appendLine(2, warningArea, text) }
    }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        TabBar {
            id: tabs
            Layout.fillWidth: true
            TabButton { text: "绘图" }
            TabButton { text: "系统" }
            TabButton { text: "报警" }
        }

        StackLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            currentIndex: tabs.currentIndex

            ScrollView {
                TextArea {
                    id: drawArea
                    objectName: "drawPage"
                    readOnly: true
                    textFormat: TextEdit.PlainText
                    color: "green"
                    wrapMode: TextEdit.Wrap
                }
            }
            ScrollView {
                TextArea {
                    id: systemArea
                    objectName: "systemPage"
                    readOnly: true
                    textFormat: TextEdit.PlainText
                    color: "blue"
                    wrapMode: TextEdit.Wrap
                }
            }
            ScrollView {
                TextArea {
                    id: warningArea
                    objectName: "warningPage"
                    readOnly: true
                    textFormat: TextEdit.PlainText
                    color: "red"
                    wrapMode: TextEdit.Wrap
                }
            }
        }

        RowLayout {
            Layout.fillWidth: true
            enabled: bottom.commandAllowed

            TextField {
                id: commandField
                objectName: "commandField"
                Layout.fillWidth: true
                placeholderText: "请输入Mcc指令"
                onAccepted: bottom.send()
                Keys.onUpPressed: bottom.stepHistory(-1)
                Keys.onDownPressed: bottom.stepHistory(1)
            }
            Button {
                objectName: "sendButton"
                text: "发送"
                onClicked: bottom.send()
            }
        }
    }
}
