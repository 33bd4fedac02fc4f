import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The Modbus TCP test tool: the range finder's server, any register range
// read or written by hand, and the sampling test of the distance.
KWindow {
    id: dialog
    objectName: "modBusSerialPortDialog"
    width: 620
    height: 420
    titleText: "modBus TCP通信"

    property var modbus: typeof modBusSerialPort !== "undefined" ? modBusSerialPort : null
    property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property bool idle: !(job !== null && job.isRunning === true)
                                 && !(typeof dualPlatform !== "undefined" && dualPlatform.isRunning === true)
    readonly property bool connected: modbus !== null && modbus.mudBusTcpConSu === true

    function value(name) {
        return modbus !== null && modbus[name] !== undefined ? modbus[name] : ""
    }
    function call(name) {
        if (modbus !== null)
            return modbus[name].apply(modbus, Array.prototype.slice.call(arguments, 1))
        return undefined
    }

    component Field: RowLayout {
        property string label: ""
        property string name: ""
        property bool whole: true
        Label { text: parent.label; Layout.preferredWidth: 90 }
        TextField {
            objectName: "field:" + parent.name
            Layout.preferredWidth: 140
            enabled: dialog.idle
            text: dialog.value(parent.name)
            validator: RegularExpressionValidator {
                regularExpression: parent.parent.whole ? /-?\d{1,6}/ : /[0-9A-Za-z.:\-]{0,64}/
            }
            onEditingFinished: {
                if (dialog.modbus === null)
                    return
                dialog.modbus[parent.name] = parent.whole ? parseInt(text) : text
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 40
        spacing: 10

        KLableBox {
            objectName: "linkLamp"
            lampState: dialog.connected
            text: dialog.connected ? "连接状态：已连接" : "连接状态：未连接"
        }

        RowLayout {
            spacing: 24
            ColumnLayout {
                Field { label: "服务器IP:"; name: "modBusSlavIp"; whole: false }
                Field { label: "服务器端口:"; name: "modBusSlavPort"; whole: false }
                RowLayout {
                    Label { text: "寄存器类型:"; Layout.preferredWidth: 90 }
                    ComboBox {
                        objectName: "registerType"
                        Layout.preferredWidth: 140
                        enabled: dialog.idle
                        model: ["无效", "离散输入", "线圈", "输入寄存器", "保持寄存器"]
                        currentIndex: Math.max(0, Math.min(4, Number(dialog.value("registerFunCode"))))
                        onActivated: if (dialog.modbus) dialog.modbus.registerFunCode = currentIndex
                    }
                }
            }
            ColumnLayout {
                Field { label: "寄存器地址:"; name: "registerAddr" }
                Field { label: "寄存器数量:"; name: "registerCount" }
                Field { label: "写入值:"; name: "registerValu" }
            }
        }

        Label {
            objectName: "measureValue"
            text: "测量值：" + Number(dialog.value("measureValue")).toFixed(3) + " mm"
            font.pointSize: 12
        }

        GridLayout {
            columns: 4
            columnSpacing: 10
            KButton { text: "连接"; enabled: dialog.idle; onClicked: dialog.call("connectSeverce") }
            KButton { text: "断开连接"; enabled: dialog.idle; onClicked: dialog.call("disConnectSeverce") }
            KButton {
                text: "读取数据"
                enabled: dialog.idle
                onClicked: dialog.call("readData", dialog.value("registerFunCode"), dialog.value("registerAddr"),
                                       dialog.value("registerCount"), "NULL")
            }
            KButton {
                text: "写入数据"
                enabled: dialog.idle
                onClicked: dialog.call("writeDatas", dialog.value("registerValu"), dialog.value("registerFunCode"),
                                       dialog.value("registerAddr"), dialog.value("registerCount"))
            }
            KButton {
                text: "开始测试"
                enabled: dialog.idle && dialog.value("isUpdate") === 0
                onClicked: dialog.call("updateData")
            }
            KButton {
                text: "停止测试"
                enabled: dialog.idle
                onClicked: if (dialog.modbus) dialog.modbus.isUpdate = 0
            }
            KCheckBox {
                Layout.columnSpan: 2
                text: "开机自动连接"
                enabled: dialog.idle
                checked: dialog.value("autoConnectModbusTcp") === true
                onToggled: if (dialog.modbus) dialog.modbus.autoConnectModbusTcp = checked
            }
        }
    }
}
