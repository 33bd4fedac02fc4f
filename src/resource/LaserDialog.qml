import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The laser source: its type and what that type takes (frequency, duty,
// power, work or control mode, burst), the focus of the test shot and the
// serial link to the source. The controls edit the facade's copies of the
// page "laserContry", loaded when the dialog opens; "保存" closes the port
// and writes them into the laser settings and their file.
KWindow {
    id: dialog
    objectName: "laserDialog"
    width: content.implicitWidth + 40
    height: content.implicitHeight + 70
    titleText: "激光器设置"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var laser: typeof laserAllTyep !== "undefined" ? laserAllTyep : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property bool idle: !(job !== null && job.isRunning === true) && !(table !== null && table.isRunning === true)
    readonly property bool editable: idle && job !== null && job.userPermission > 0
    readonly property int laserType: copy("laserTypeIndeT", 0)

    function copy(name, fallback) {
        return facade !== null && facade[name] !== undefined ? facade[name] : fallback
    }
    function list(name) {
        return laser !== null && laser[name] !== undefined ? laser[name] : []
    }
    // The port is let go before the settings that open it change.
    function save() {
        if (laser !== null)
            laser.portDisconnect()
        facade.saveSetUp("laserContry")
    }

    onOpenWindow: if (facade !== null) facade.openWindowLoadSetUp("laserContry")

    // A choice of the page stored as its index.
    component Choice: KComboBox {
        property string copyName: ""
        objectName: copyName
        Layout.preferredWidth: 220
        currentIndex: dialog.copy(copyName, 0)
        onActivated: function (i) { dialog.facade[copyName] = i }
    }

    RowLayout {
        id: content
        x: 20
        y: 40
        spacing: 10
        enabled: dialog.editable

        KGroupBox {
            title: "激光参数"
            Layout.alignment: Qt.AlignTop
            ColumnLayout {
                spacing: 4
                Choice { caption: "激光器类型"; copyName: "laserTypeIndeT"; model: dialog.copy("laserTypeListT", []) }
                Choice {
                    caption: "工作模式"; copyName: "j_workModleIndeT"; model: dialog.copy("j_workModleT", [])
                    visible: dialog.laserType === 1
                }
                KCopyCheckBox { text: "只改变模式"; name: "onlySendModelT"; visible: dialog.laserType === 1 }
                Choice {
                    caption: "控制模式"; copyName: "laserContryMT"
                    model: ["待机", "内控", "Gate", "Trigger普通", "Trigger平均", "Trigger补偿", "常开"]
                    visible: dialog.laserType === 3
                }
                KPositionField { label: "频率"; name: "plusFreqT"; unit: "Hz"; minValue: 0; maxValue: 9000000 }
                KPositionField {
                    label: "分频频率"; name: "plusMinFreqT"; unit: "Hz"; minValue: 0; maxValue: 9000000
                    visible: dialog.laserType === 3
                    enabled: dialog.copy("laserContryMT", 0) === 2
                }
                KPositionField { label: "占空比"; name: "plusDutyT"; unit: "%"; minValue: 1; maxValue: 100 }
                KPositionField {
                    label: "峰值功率"; name: "contryLaserPowerT"; unit: "%"; minValue: 0; maxValue: 100
                    visible: [0, 1, 3, 4, 5].indexOf(dialog.laserType) >= 0
                }
                KPositionField {
                    label: "burst"; name: "burstNumbT"; whole: true; unit: "个"; minValue: 1
                    visible: dialog.laserType === 3
                }
                KPositionField {
                    label: "功率"; name: "j_moPapowerT"; unit: "%"; minValue: 0; maxValue: 100
                    visible: dialog.laserType === 2
                }
                KPositionField { label: "Q脉宽"; name: "j_moPaPlusWidthT"; unit: "ns"; minValue: 0; visible: dialog.laserType === 2 }
            }
        }
        ColumnLayout {
            Layout.alignment: Qt.AlignTop
            spacing: 8
            KGroupBox {
                title: "开激光"
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 4
                    KPositionField { label: "持续时间"; name: "holdTimeT"; unit: "ms"; minValue: 0 }
                    KPositionField { label: "焦点位置"; name: "focusPosZT"; unit: "mm" }
                }
            }
            KGroupBox {
                title: "串口通信"
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 4
                    KComboBox {
                        objectName: "currentPortNameT"
                        caption: "端口"
                        Layout.preferredWidth: 220
                        model: dialog.list("comList")
                        currentIndex: model.indexOf(dialog.copy("currentPortNameT", ""))
                        onActivated: function (i) { dialog.facade.currentPortNameT = dialog.list("comList")[i] }
                    }
                    Choice { caption: "波特率"; copyName: "baudRateIndeT"; model: dialog.list("baudRateList") }
                    Choice { caption: "校验位"; copyName: "parityIndeT"; model: dialog.list("parityList") }
                    Choice { caption: "数据位"; copyName: "dataBitsIndeT"; model: dialog.list("dataBitsList") }
                    Choice { caption: "停止位"; copyName: "stopBitsIndeT"; model: dialog.list("stopBitsList") }
                    Choice { caption: "控制流"; copyName: "flowControlIndeT"; model: dialog.list("flowControlList") }
                }
            }
            KButton {
                objectName: "saveButton"
                Layout.alignment: Qt.AlignRight
                text: "保存"
                onClicked: dialog.save()
            }
        }
    }
}
