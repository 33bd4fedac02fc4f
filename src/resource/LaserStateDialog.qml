import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The IPG laser's status word: one lamp per bit (undecoded bits read "保留")
// and the switches that ask the laser for the opposite of what it reports.
KWindow {
    id: dialog
    objectName: "laserStateDialog"
    width: 760
    height: 560
    titleText: "IPG激光器"

    property var laser: typeof laserAllTyep !== "undefined" ? laserAllTyep : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    // The emission, mode and alarm switches wait while the machine is busy (a
    // job cuts with the laser as it is); the red light and the emission's off
    // always go.
    readonly property bool machineFree: job === null || job.machineBusy === ""

    function flag(name) {
        return laser !== null && laser[name] === true
    }

    // Bits 0 .. 31 of the status word: the flag and its label, "" for a reserved bit.
    readonly property var bits: [
        ["cmdOut", "命令溢出"], ["temperatureOverheating", "温度过高"], ["laserOpen", "激光使能"],
        ["laserReflectionHeight", "反射过高"], ["analogContry", "模拟电压控制"], ["plusWithLong", "脉宽过长"],
        ["", ""], ["", ""],
        ["redLight", "红光"], ["pulseWidthNarrowness", "脉宽过窄"], ["pluseModle", "脉冲模式"],
        ["powerOutRange", "功率超范围"], ["modulationModle", "调制模式"], ["compatibilityModle", "兼容模式"],
        ["", ""], ["", ""],
        ["gateModle", "Gate模式"], ["pulseEnergyHeight", "脉冲能量过高"], ["laserOutcontrol", "外部激光使能"],
        ["internalPowerFailure", "电源报警"], ["", ""], ["", ""], ["", ""],
        ["dutyHeight", "占空比过高"], ["hypothermic", "温度过低"], ["", ""], ["powerWarning", "功率报警"],
        ["redLightOutContry", "外部红光控制"], ["redLightWarn", "红光报警"], ["keyError", "严重错误"], ["", ""],
        ["meanPower", "平均功率"]
    ]

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 40
        spacing: 12

        GridLayout {
            objectName: "statusLamps"
            columns: 4
            columnSpacing: 16
            rowSpacing: 6
            Repeater {
                model: dialog.bits
                RowLayout {
                    spacing: 6
                    Rectangle {
                        width: 14
                        height: 14
                        radius: 7
                        border.color: "#777"
                        color: modelData[0] !== "" && dialog.flag(modelData[0]) ? "#2fb344" : "#c8c8c8"
                    }
                    Label {
                        Layout.preferredWidth: 140
                        text: index + ": " + (modelData[0] !== "" ? modelData[1] : "保留")
                    }
                }
            }
            RowLayout {
                spacing: 6
                Rectangle {
                    width: 14
                    height: 14
                    radius: 7
                    border.color: "#777"
                    color: !dialog.flag("gateModle") ? "#2fb344" : "#c8c8c8"
                }
                Label { text: "内控模式" }
            }
        }

        // The switches: each asks for the opposite of the flag it shows.
        GridLayout {
            columns: 4
            columnSpacing: 10
            rowSpacing: 8
            readonly property bool compat: dialog.flag("compatibilityModle")
            readonly property bool open: dialog.flag("laserOpen")

            KButton {
                objectName: "compatibilityButton"
                Layout.preferredWidth: 160
                text: parent.compat ? "关闭兼容模式" : "开启兼容模式"
                enabled: !(parent.open && !parent.compat) && dialog.machineFree
                onClicked: dialog.laser.useCompatibilityModle(!parent.compat)
            }
            KButton {
                objectName: "modulationButton"
                Layout.preferredWidth: 160
                visible: !parent.compat
                enabled: !parent.open && dialog.machineFree
                text: dialog.flag("modulationModle") ? "关闭调制模式" : "开启调制模式"
                onClicked: dialog.laser.useModulationModle(!dialog.flag("modulationModle"))
            }
            KButton {
                objectName: "gateButton"
                Layout.preferredWidth: 160
                visible: !parent.compat
                enabled: !parent.open && dialog.machineFree
                text: dialog.flag("gateModle") ? "关闭Gate模式" : "开启Gate模式"
                onClicked: dialog.laser.useGateModle(!dialog.flag("gateModle"))
            }
            KButton {
                objectName: "pulseButton"
                Layout.preferredWidth: 160
                visible: !parent.compat
                enabled: !parent.open && dialog.machineFree
                text: dialog.flag("pluseModle") ? "关闭脉冲模式" : "开启脉冲模式"
                onClicked: dialog.laser.usePluseModle(!dialog.flag("pluseModle"))
            }
            KButton {
                objectName: "outControlButton"
                Layout.preferredWidth: 160
                visible: !parent.compat
                enabled: !parent.open && dialog.machineFree
                text: dialog.flag("laserOutcontrol") ? "关闭外部激光使能" : "开启外部激光使能"
                onClicked: dialog.laser.useLaserOutcontrol(!dialog.flag("laserOutcontrol"))
            }
            KButton {
                objectName: "analogButton"
                Layout.preferredWidth: 160
                visible: !parent.compat
                enabled: !parent.open && dialog.machineFree
                text: dialog.flag("analogContry") ? "关闭模拟电压控制" : "开启模拟电压控制"
                onClicked: dialog.laser.useAnalogContry(!dialog.flag("analogContry"))
            }
            KButton {
                objectName: "enableButton"
                Layout.preferredWidth: 160
                visible: !parent.compat
                enabled: !dialog.flag("laserOutcontrol") && (parent.open || dialog.machineFree)
                text: parent.open ? "关闭激光使能" : "开启激光使能"
                onClicked: dialog.laser.useLaserOpen(!parent.open)
            }
            KButton {
                objectName: "redLightControlButton"
                Layout.preferredWidth: 160
                visible: !parent.compat
                enabled: dialog.machineFree
                text: dialog.flag("redLightOutContry") ? "关闭外部红光控制" : "开启外部红光控制"
                onClicked: dialog.laser.useRedLightOutContry(!dialog.flag("redLightOutContry"))
            }
            KButton {
                objectName: "redLightButton"
                Layout.preferredWidth: 160
                visible: !parent.compat
                enabled: !dialog.flag("redLightOutContry")
                text: dialog.flag("redLight") ? "关闭红光" : "开启红光"
                onClicked: dialog.laser.useRedLight(!dialog.flag("redLight"))
            }
            KButton {
                objectName: "resetAlarmButton"
                Layout.preferredWidth: 160
                visible: !parent.compat
                enabled: dialog.machineFree
                text: "复位报警"
                onClicked: dialog.laser.useReposition()
            }
        }
    }
}
