import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The general serial port: its parameters, keeping it open, the send and
// receive modes (exactly one of each pair on), a send field and the log of
// what arrived, newest first.
KWindow {
    id: dialog
    objectName: "serialPortDialog"
    width: 720
    height: 480
    titleText: "串口通信设置"

    property var port: typeof serialPort !== "undefined" ? serialPort : null
    property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property bool editable: port !== null && job !== null && job.isRunning !== true
                                     && job.userPermission > 0
                                     && !(typeof dualPlatform !== "undefined" && dualPlatform.isRunning === true)

    function value(name, fallback) {
        return port !== null && port[name] !== undefined ? port[name] : fallback
    }
    function pad(n) {
        return n < 10 ? "0" + n : "" + n
    }
    function stamp() {
        var d = new Date()
        return d.getFullYear() + "-" + pad(d.getMonth() + 1) + "-" + pad(d.getDate()) + " "
                + pad(d.getHours()) + ":" + pad(d.getMinutes()) + ":" + pad(d.getSeconds())
    }

    Connections {
        target: dialog.port
        ignoreUnknownSignals: true
        function onNotifyPortMessageChange(message) {
            messageLog.text = dialog.stamp() + ">>" + message + (messageLog.text === "" ? "" : "\n" + messageLog.text)
        }
    }

    // One parameter: a label and its choices; a choice writes the row index.
    component Choice: RowLayout {
        property string label: ""
        property string listName: ""
        property string indexName: ""
        spacing: 8
        Label { text: parent.label; Layout.preferredWidth: 60 }
        ComboBox {
            objectName: "choice:" + parent.indexName
            Layout.preferredWidth: 170
            enabled: dialog.editable
            model: dialog.value(parent.listName, [])
            currentIndex: dialog.value(parent.indexName, -1)
            onActivated: function (index) { dialog.port[parent.indexName] = index }
        }
    }

    // A pair of modes of which exactly one is on.
    component ModePair: GroupBox {
        property string first: ""
        property string second: ""
        Layout.fillWidth: true
        enabled: dialog.editable
        RowLayout {
            CheckBox {
                text: "ASCII"
                checked: dialog.value(first, false) === true
                onToggled: { dialog.port[first] = checked; dialog.port[second] = !checked }
            }
            CheckBox {
                text: "Hex"
                checked: dialog.value(second, false) === true
                onToggled: { dialog.port[second] = checked; dialog.port[first] = !checked }
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 40
        spacing: 16

        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 8
            RowLayout {
                spacing: 8
                Label { text: "串口号"; Layout.preferredWidth: 60 }
                ComboBox {
                    objectName: "portChoice"
                    Layout.preferredWidth: 170
                    enabled: dialog.editable
                    model: dialog.value("portNameList", [])
                    currentIndex: model.indexOf(dialog.value("currentPortName", ""))
                    onActivated: function (index) { dialog.port.currentPortName = model[index] }
                }
            }
            Choice { label: "波特率"; listName: "baudRaList"; indexName: "currentBaudRa" }
            Choice { label: "校验位"; listName: "paritysList"; indexName: "currentparitys" }
            Choice { label: "数据位"; listName: "dataBiList"; indexName: "currentdataBi" }
            Choice { label: "停止位"; listName: "stopBiList"; indexName: "currentstopBi" }
            Choice { label: "流控制"; listName: "flowCList"; indexName: "currentflowC" }
            RowLayout {
                spacing: 12
                CheckBox {
                    objectName: "autoReConnect"
                    text: "自动重连"
                    enabled: dialog.editable
                    checked: dialog.value("autoReConnect", false) === true
                    onToggled: dialog.port.autoReConnect = checked
                }
                Button {
                    objectName: "disconnectButton"
                    text: "断开"
                    enabled: dialog.editable
                    onClicked: dialog.port.portDisconnect()
                }
                Rectangle {
                    objectName: "connectionLamp"
                    width: 18
                    height: 18
                    radius: 9
                    border.color: "#777"
                    color: dialog.value("connectSucc", false) === true ? "#2fb344" : "#c8c8c8"
                }
            }
            Label { text: "接收设置" }
            ModePair { objectName: "receiveModes"; first: "reciveUseASCII"; second: "reciveUseHex" }
            Label { text: "发送设置" }
            ModePair { objectName: "sendModes"; first: "sendUseASCII"; second: "sendUseHex" }
        }

        ColumnLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 8
            Label { text: "收发数据显示:" }
            ScrollView {
                Layout.fillWidth: true
                Layout.fillHeight: true
                TextArea {
                    id: messageLog
                    objectName: "messageLog"
                    readOnly: true
                    wrapMode: TextEdit.WrapAnywhere
                    background: Rectangle { color: "white"; border.color: "#9aa2b1" }
                }
            }
            RowLayout {
                spacing: 8
                Button {
                    objectName: "sendButton"
                    text: "发送:"
                    enabled: dialog.editable
                    onClicked: dialog.port.portWriteData(dialog.port.writDatas)
                }
                TextField {
                    objectName: "sendField"
                    Layout.fillWidth: true
                    enabled: dialog.editable
                    text: dialog.value("writDatas", "")
                    onTextEdited: dialog.port.writDatas = text
                }
            }
        }
    }
}
