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
    readonly property var motion: typeof motionManager !== "undefined" ? motionManager : null
    readonly property var machine: typeof machineSetting !== "undefined" ? machineSetting : null

    // The buttons switch the laser as it is stored, not as the page shows it
    // before "保存".
    readonly property int storedType: stored("laserTypeInde", 0)
    readonly property int storedMode: stored("laserContryM", 0)
    // A timed shot through the card's PWM output.
    readonly property bool pwmShot: storedType === 0 || (storedType === 3 && storedMode >= 2 && storedMode <= 5)
    readonly property bool mopa: storedType === 2
    // The HCHD source switched on and off by its own register.
    readonly property bool internalControl: storedType === 3 && storedMode === 1
    readonly property bool switchable: pwmShot || mopa || internalControl
    // The dialog's own laser holds the machine while it is on: the PWM shot,
    // or the MOPA or HCHD source switched on by hand.
    readonly property string ownHold: pwmShot ? "手动出光" : "手动激光"
    readonly property var laserHolds: ["手动出光", "手动激光", "激光", "点射", "手持盒点射"]
    // Another action holds the machine: the switches wait.
    readonly property bool machineFree: job === null || job.machineBusy === "" || job.machineBusy === ownHold + "中"
    // A laser switched on by hand, which "关闭激光" switches off.
    readonly property bool laserOnByHand: job !== null && laserHolds.indexOf(job.heldAction) >= 0

    function stored(name, fallback) {
        return laser !== null && laser[name] !== undefined ? laser[name] : fallback
    }
    // "打开激光1" (output "SPWM") and "打开激光2" (output "SPWM2"); the job
    // controller and the laser service hold what they switch on.
    function openLaser(output) {
        if (pwmShot)
            job.manualShot(output)
        else if (mopa)
            laser.moPaOpen()
        else if (internalControl)
            laser.qmlOn_OfLaser(true)
    }
    // The HCHD shutter; stored in both the laser's value and the page's copy,
    // so that "保存" keeps it, and only when the laser got the frame.
    function toggleShutter() {
        var open = !stored("shutterState", false)
        if (!laser.laserShutter(open))
            return
        laser.shutterState = open
        if (facade !== null)
            facade.shutterStateT = open
    }

    // Closing, also by a right click, switches off only what the dialog
    // itself switched on.
    onVisibleChanged: if (!visible && job !== null) job.endDialogLaser()

    function copy(name, fallback) {
        return facade !== null && facade[name] !== undefined ? facade[name] : fallback
    }
    function list(name) {
        return laser !== null && laser[name] !== undefined ? laser[name] : []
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

        // Everything but "关闭激光" waits for a logged-in operator and a
        // machine without a job: a laser on by hand can always be switched off.
        KGroupBox {
            title: "激光参数"
            enabled: dialog.editable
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
                enabled: dialog.editable
                Layout.fillWidth: true
                ColumnLayout {
                    spacing: 4
                    KPositionField { label: "持续时间"; name: "holdTimeT"; unit: "ms"; minValue: 0 }
                    KPositionField { label: "焦点位置"; name: "focusPosZT"; unit: "mm" }
                }
            }
            KGroupBox {
                objectName: "laserSwitches"
                title: "激光控制"
                Layout.fillWidth: true
                GridLayout {
                    columns: 2
                    columnSpacing: 6
                    rowSpacing: 4
                    KButton {
                        objectName: "openLaser1"
                        text: "打开激光1"
                        enabled: dialog.editable && dialog.switchable && dialog.machineFree
                        onClicked: dialog.openLaser("SPWM")
                    }
                    KButton {
                        objectName: "openLaser2"
                        text: "打开激光2"
                        visible: dialog.pwmShot && dialog.machine !== null && dialog.machine.existCracks === true
                        enabled: dialog.editable && dialog.machineFree
                        onClicked: dialog.openLaser("SPWM2")
                    }
                    KButton {
                        objectName: "closeLaser"
                        text: "关闭激光"
                        enabled: dialog.laserOnByHand || (dialog.editable && dialog.switchable && dialog.machineFree)
                        onClicked: dialog.job.endManualShot("SPWM")
                    }
                    KButton {
                        objectName: "shutter"
                        visible: dialog.storedType === 3
                        enabled: dialog.editable
                        text: dialog.stored("shutterState", false) ? "关光闸" : "开光闸"
                        onClicked: dialog.toggleShutter()
                    }
                    KButton {
                        objectName: "applyAll"
                        visible: dialog.storedType === 3
                        enabled: dialog.editable
                        text: "应用所有"
                        onClicked: dialog.laser.applied()
                    }
                    KButton {
                        objectName: "applyDivider"
                        visible: dialog.storedType === 3
                        enabled: dialog.editable
                        text: "应用分频"
                        onClicked: dialog.laser.sendLaserMinFre(dialog.stored("plusMinFreq", 0))
                    }
                }
            }
            KGroupBox {
                objectName: "serialGroup"
                title: "串口通信"
                Layout.fillWidth: true
                enabled: dialog.editable && [1, 3, 4, 5].indexOf(dialog.laserType) >= 0
                ColumnLayout {
                    spacing: 4
                    KLableBox {
                        objectName: "serialLamp"
                        text: "串口连接状态"
                        lampState: dialog.stored("isConnectSuc", false) === true
                    }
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
                // The save may change the laser's type and port: not while the machine is busy.
                enabled: dialog.editable && (dialog.job === null || dialog.job.machineBusy === "")
                onClicked: dialog.facade.saveSetUp("laserContry")
            }
        }
    }
}
