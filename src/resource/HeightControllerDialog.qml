import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The height controller: its commands, the settings it keeps, the read-outs
// and the alarm lamps (red while their condition holds).
KWindow {
    id: dialog
    objectName: "heightControllerDialog"
    width: 900
    height: 640

    property var hc: typeof heightController !== "undefined" ? heightController : null
    property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property bool connected: hc !== null && hc.ConnTimeOut > 0
    // The controller's commands and settings only while the job controller's
    // interlock has the machine free.
    readonly property bool editable: job !== null && job.machineBusy === "" && job.userPermission > 0
    // "停止" ends the controller's own moves, which it runs while the machine
    // is free. During a job it would stop the head's following under the
    // cut, so it waits as the other commands do.
    readonly property bool stoppable: hc !== null && job !== null && job.machineBusy === ""
    titleText: connected ? "调高器(已连接)" : "调高器(未连接)"

    function value(name) {
        return hc !== null && hc[name] !== undefined ? hc[name] : 0
    }
    function calibrationText(s) {
        switch (s) {
        case 0x10: return "标定进行中"
        case 0: return "标定失败"
        case 1: return "标定曲线优"
        case 2: return "标定曲线良"
        case 3: return "标定曲线差"
        }
        return "无"
    }

    component Lamp: RowLayout {
        property bool on: false
        property string label: ""
        spacing: 4
        Rectangle { width: 12; height: 12; radius: 6; color: parent.on ? "#e03131" : "#c8c8c8"; border.color: "#777" }
        Label { text: parent.label }
    }
    component Field: RowLayout {
        property string label: ""
        property string name: ""
        property bool whole: false
        property bool negative: false
        Label { text: parent.label; Layout.preferredWidth: 70 }
        TextField {
            Layout.preferredWidth: 90
            enabled: dialog.editable
            text: dialog.value(parent.name)
            validator: RegularExpressionValidator {
                regularExpression: parent.parent.whole ? /\d{1,6}/
                                   : (parent.parent.negative ? /-?\d{1,6}(\.\d*)?/ : /\d{1,6}(\.\d*)?/)
            }
            onEditingFinished: if (dialog.hc) dialog.hc[parent.name] = parent.whole ? parseInt(text) : parseFloat(text)
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 40
        spacing: 16

        ColumnLayout {
            spacing: 6
            GridLayout {
                columns: 2
                Field { label: "一级高度"; name: "firstHeight"; negative: true }
                Field { label: "回中坐标"; name: "midPosition"; negative: true }
                Field { label: "停靠位置"; name: "dockHeight"; negative: true }
                Field { label: "最大行程"; name: "maxRange" }
                Field { label: "一级延时"; name: "firstDelay"; whole: true }
                Field { label: "一级速度"; name: "firstSpeed" }
                Field { label: "二级高度"; name: "secondHeight" }
                Field { label: "二级延时"; name: "secondDelay"; whole: true }
                Field { label: "二级速度"; name: "secondSpeed" }
                Field { label: "三级高度"; name: "thirdHeight"; negative: true }
                Field { label: "三级延时"; name: "thirdDelay"; whole: true }
                Field { label: "三级速度"; name: "thirdSpeed" }
                Field { label: "空跑速度"; name: "jumpSpeed" }
                Field { label: "误差临界"; name: "followErrorThreshold"; negative: true }
                Field { label: "误差延时"; name: "followErrorDelay"; whole: true }
                Field { label: "跟随高度"; name: "followHeight" }
            }
            RowLayout {
                Label { text: "穿孔方式" }
                ComboBox {
                    enabled: dialog.editable
                    model: ["直接", "分段", "渐进"]
                    currentIndex: dialog.value("followType")
                    onActivated: if (dialog.hc) dialog.hc.followType = currentIndex
                }
                Label { text: "跟随等级" }
                ComboBox {
                    enabled: dialog.editable
                    model: 30
                    displayText: currentIndex + 1
                    currentIndex: Math.max(0, dialog.value("followLevel") - 1)
                    onActivated: if (dialog.hc) dialog.hc.followLevel = currentIndex + 1
                }
            }
            GridLayout {
                columns: 2
                Repeater {
                    model: [["二级使能", "secondEnable"], ["三级使能", "thirdEnable"],
                            ["软限位使能", "softLimitEnable"], ["停止时仍报警使能", "stopedRemainAlarmEnable"]]
                    CheckBox {
                        enabled: dialog.editable
                        text: modelData[0]
                        checked: dialog.value(modelData[1]) !== 0
                        onToggled: if (dialog.hc) dialog.hc[modelData[1]] = checked ? 1 : 0
                    }
                }
                CheckBox {
                    text: "手持盒控制"
                    enabled: dialog.editable
                    checked: typeof userSetting !== "undefined" && userSetting.useHeightController === true
                    onToggled: if (typeof userSetting !== "undefined") userSetting.useHeightController = checked
                }
            }
        }

        ColumnLayout {
            spacing: 6
            Label { text: "当前高度：" + Number(dialog.value("currentHeight")).toFixed(3) }
            Label { text: "当前电容：" + dialog.value("currentCapacitance") }
            Label { text: "电容变化：" + dialog.value("detalCapacitance") }
            Label { text: "电容标定值：" + dialog.value("calibrationValue") }
            Label { text: "曲线特征：" + dialog.calibrationText(dialog.value("calibrationStatus")) }
            GridLayout {
                columns: 3
                Lamp { label: "超偏差报警"; on: dialog.value("systemErrorAlarm") === 4 }
                Lamp { label: "电容丢失报警"; on: dialog.value("systemErrorAlarm") === 3 }
                Lamp { label: "无电容报警"; on: dialog.value("systemErrorAlarm") === 2 }
                Lamp { label: "碰撞报警"; on: dialog.value("systemErrorAlarm") === 1 }
                Lamp { label: "下限位"; on: dialog.value("lowerLimitAlarm") !== 0 }
                Lamp { label: "上限位"; on: dialog.value("upperLimitAlarm") !== 0 }
                Lamp { label: "编码器报警"; on: dialog.value("qeiAlarm") !== 0 }
                Lamp { label: "伺服报警"; on: dialog.value("motorAlarm") !== 0 }
                Lamp { label: "Z轴坐标错误"; on: dialog.value("coordinateErrorAlarm") !== 0 }
                Lamp { label: "Z轴超行程"; on: dialog.value("overtravelAlarm") !== 0 }
                Lamp { label: "电容变小报警"; on: dialog.value("capSmallAlarm") !== 0 }
                Lamp { label: "寻边完成"; on: dialog.value("EdgeSearchFinish") !== 0 }
                Lamp { label: "到达停靠点"; on: dialog.value("DockingFinish") !== 0 }
                Lamp { label: "电机标定完成"; on: dialog.value("MotorCalFinish") !== 0 }
                Lamp { label: "电容标定完成"; on: dialog.value("CapCalFinish") !== 0 }
                Lamp { label: "自动整定完成"; on: dialog.value("AutoCalFinish") !== 0 }
                Lamp { label: "空移到位完成"; on: dialog.value("MoveCmdFinish") !== 0 }
                Lamp { label: "回原点完成"; on: dialog.value("ReturnZeroFinish") !== 0 }
                Lamp { label: "蛙跳到达安全高度"; on: dialog.value("LeapfrogToSafety") !== 0 }
                Lamp { label: "蛙跳完成"; on: dialog.value("LeapfrogFinish") !== 0 }
                Lamp { label: "到达切割面"; on: (dialog.value("CuttingInPlaceSignal") & 0x10) !== 0 }
                Lamp { label: "一级穿孔到位"; on: (dialog.value("CuttingInPlaceSignal") & 0x02) !== 0 }
                Lamp { label: "二级穿孔到位"; on: (dialog.value("CuttingInPlaceSignal") & 0x04) !== 0 }
                Lamp { label: "三级穿孔到位"; on: (dialog.value("CuttingInPlaceSignal") & 0x08) !== 0 }
                Lamp { objectName: "linkLamp"; label: "通信失败"; on: !dialog.connected }
            }
            GridLayout {
                columns: 4
                KButton { objectName: "hcHome"; text: "回原点"; enabled: dialog.editable; onClicked: dialog.hc.home() }
                KButton {
                    objectName: "hcCalibrate"
                    text: "电容标定"
                    enabled: dialog.editable
                    onClicked: dialog.hc.capacitanceCalibration()
                }
                KButton {
                    objectName: "hcFollowOn"
                    text: "跟随开"
                    enabled: dialog.editable
                    onClicked: dialog.hc.operatorFollowOn()
                }
                KButton {
                    objectName: "hcFollowOff"
                    text: "跟随关"
                    enabled: dialog.editable
                    onClicked: dialog.hc.operatorFollowOff()
                }
                KButton { objectName: "hcStop"; text: "停止"; enabled: dialog.stoppable; onClicked: dialog.hc.stop() }
                KButton { text: "清除报警"; enabled: dialog.editable; onClicked: dialog.hc.resetAlarm() }
                KButton { text: "重连"; enabled: dialog.editable; onClicked: dialog.hc.reconnect() }
                KButton { text: "读取"; enabled: dialog.editable; onClicked: dialog.hc.getSetting() }
                KButton {
                    text: "保存"
                    enabled: dialog.editable
                    onClicked: { dialog.hc.putSetting(); dialog.hc.saveSetting() }
                }
                KButton {
                    objectName: "xyEnableButton"
                    visible: dialog.job !== null && dialog.job.customerName === "velmarosk"
                    enabled: dialog.editable
                    text: dialog.job !== null && dialog.job.enableXYFlag === true ? "XY使能关" : "XY使能开"
                    onClicked: {
                        var on = !(dialog.job.enableXYFlag === true)
                        if (!on) {
                            for (var m = 1; m <= 4; ++m)
                                motionManager.getResponse("#" + m + "kll")
                        } else if (dialog.job.stopFlag !== true) {
                            motionManager.getResponse("a")
                        }
                        dialog.job.enableXYFlag = on
                    }
                }
            }
        }
    }
}
