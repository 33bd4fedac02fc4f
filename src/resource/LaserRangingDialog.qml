import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The pre-cut distance check: five measuring points, the Z where the range
// finder is zeroed, the allowed deviations, and the range finder's zero
// adjustment. Lengths in mm.
KWindow {
    id: dialog
    objectName: "laserRangingDialog"
    width: 700
    height: 560
    titleText: "激光测距参数"

    property var modbus: typeof modBusSerialPort !== "undefined" ? modBusSerialPort : null
    property var motion: typeof motionManager !== "undefined" ? motionManager : null
    property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property bool idle: !(job !== null && job.isRunning === true)
    // The moves only while the job controller's interlock has the machine free.
    readonly property bool machineFree: job !== null && job.machineBusy === ""
                                 && !(typeof dualPlatform !== "undefined" && dualPlatform.isRunning === true)
    readonly property int pointCount: 5
    readonly property real limit: 900000

    function value(name) {
        return modbus !== null && modbus[name] !== undefined ? modbus[name] : 0
    }
    function call(name) {
        if (modbus !== null)
            return modbus[name].apply(modbus, Array.prototype.slice.call(arguments, 1))
        return undefined
    }
    function point(list, i) {
        var l = value(list)
        return l && l.length > i ? l[i] : 0
    }
    // The lists are written whole: the service keeps five entries.
    function setPoint(list, i, v) {
        if (modbus === null)
            return
        var l = modbus[list]
        l[i] = Math.max(-limit, Math.min(limit, v))
        modbus[list] = l
    }
    function clamp(v, low) {
        return isNaN(v) ? 0 : Math.max(low, Math.min(limit, v))
    }

    component NumberField: TextField {
        property real number: 0
        signal edited(real v)
        Layout.preferredWidth: 110
        enabled: dialog.idle
        text: Number(number).toFixed(3)
        validator: RegularExpressionValidator { regularExpression: /-?\d{1,6}(\.\d{0,3})?/ }
        onEditingFinished: edited(parseFloat(text))
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 40
        spacing: 8

        KGroupBox {
            title: "测距点位"
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 4
                RowLayout {
                    Label { text: ""; Layout.preferredWidth: 40 }
                    Label { text: "X(mm)"; Layout.preferredWidth: 110 }
                    Label { text: "Y(mm)"; Layout.preferredWidth: 110 }
                }
                Repeater {
                    model: dialog.pointCount
                    delegate: RowLayout {
                        readonly property int row: index
                        Label { text: "点" + (row + 1); Layout.preferredWidth: 40 }
                        NumberField {
                            objectName: "pointX" + (row + 1)
                            number: dialog.point("movePointList_x", row)
                            onEdited: function (v) { dialog.setPoint("movePointList_x", row, v) }
                        }
                        NumberField {
                            objectName: "pointY" + (row + 1)
                            number: dialog.point("movePointList_y", row)
                            onEdited: function (v) { dialog.setPoint("movePointList_y", row, v) }
                        }
                        KButton {
                            text: "当前"
                            enabled: dialog.idle && dialog.motion !== null
                            onClicked: {
                                dialog.setPoint("movePointList_x", row, dialog.motion.currentX)
                                dialog.setPoint("movePointList_y", row, dialog.motion.axisPos[2])
                            }
                        }
                        KButton {
                            objectName: "movePoint" + (row + 1)
                            text: "移到"
                            enabled: dialog.idle && dialog.machineFree && dialog.motion !== null
                            onClicked: {
                                if (dialog.motion.operatorMoveTo(1, dialog.point("movePointList_x", row)))
                                    dialog.motion.operatorMoveTo(2, dialog.point("movePointList_y", row))
                            }
                        }
                    }
                }
            }
        }

        Label {
            text: "注意：位移点值为0时，将不移动到该点位"
            color: "#c92a2a"
        }

        GridLayout {
            columns: 4
            columnSpacing: 10
            Label { text: "允许最大偏差" }
            NumberField {
                number: dialog.value("maxAllowDistance")
                onEdited: function (v) { if (dialog.modbus) dialog.modbus.maxAllowDistance = dialog.clamp(v, 0) }
            }
            Label { text: "允许误差" }
            NumberField {
                number: dialog.value("allowDistance")
                onEdited: function (v) { if (dialog.modbus) dialog.modbus.allowDistance = dialog.clamp(v, 0) }
            }
            Label { text: "设零位置" }
            NumberField {
                objectName: "zeroPosition"
                number: dialog.value("setZeroPosintion")
                onEdited: function (v) { if (dialog.modbus) dialog.modbus.setZeroPosintion = dialog.clamp(v, -dialog.limit) }
            }
            KButton {
                text: "获取"
                enabled: dialog.idle && typeof laserAllTyep !== "undefined"
                onClicked: if (dialog.modbus) dialog.modbus.setZeroPosintion = laserAllTyep.focusPosZ
            }
            KButton {
                objectName: "moveToZeroPosition"
                text: "移到设零位置"
                enabled: dialog.idle && dialog.machineFree && dialog.motion !== null
                onClicked: dialog.motion.operatorMoveTo(3, dialog.value("setZeroPosintion"))
            }
        }

        Label {
            objectName: "measureValue"
            text: "测量值：" + Number(dialog.value("measureValue")).toFixed(3) + " mm"
                  + (dialog.value("mudBusTcpConSu") === true ? "" : "（测距仪未连接）")
            font.pointSize: 12
        }

        RowLayout {
            spacing: 10
            KButton { text: "调零"; enabled: dialog.idle; onClicked: dialog.call("zeroAdjustment") }
            KButton { text: "解除"; enabled: dialog.idle; onClicked: dialog.call("relieveZeroAdjustment") }
            KButton { text: "保存调零"; enabled: dialog.idle; onClicked: dialog.call("saveRegisterValue") }
            KButton { text: "读取数据"; enabled: dialog.idle; onClicked: dialog.call("readData", 4, 19, 2, "NULL") }
            KButton {
                objectName: "resetPoints"
                text: "重置"
                onClicked: {
                    if (dialog.modbus === null)
                        return
                    dialog.modbus.movePointList_x = [0, 0, 0, 0, 0]
                    dialog.modbus.movePointList_y = [0, 0, 0, 0, 0]
                }
            }
        }

        RowLayout {
            spacing: 10
            KCheckBox {
                text: "加工前测距"
                enabled: dialog.idle
                checked: dialog.value("useLaserRang") === true
                onToggled: if (dialog.modbus) dialog.modbus.useLaserRang = checked
            }
            Item { Layout.fillWidth: true }
            KButton { text: "保存"; enabled: dialog.idle; onClicked: dialog.call("saveSetup") }
        }
    }
}
