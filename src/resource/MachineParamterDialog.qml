import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The axes of the first motion card: scale, speeds, soft limits and jog
// directions of the axes X, Y, Z, W and the fifth (with the galvo's two axes'
// scales where a galvo is fitted). The controls edit the facade's copies of
// the page "machineParameter", loaded when the dialog opens; "保存" writes
// them, sends the scales and limits to the card and saves the files.
KWindow {
    id: dialog
    objectName: "machineParamterDialog"
    width: content.implicitWidth + 40
    height: content.implicitHeight + 70
    titleText: "电机参数配置"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var machine: typeof machineSetting !== "undefined" ? machineSetting : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property bool idle: !(job !== null && job.isRunning === true) && !(table !== null && table.isRunning === true)
    readonly property bool editable: idle && job !== null && job.userPermission > 0
    readonly property bool existMirror: machine !== null && machine.existMirror === true

    // Axis numbers and their captions.
    readonly property var axes: [1, 2, 3, 4, 5]
    function axisName(axis) {
        return ["", "X", "Y", "Z", "W", "5轴", "", "", "", "9轴", "10轴"][axis]
    }

    onOpenWindow: if (facade !== null) facade.openWindowLoadSetUp("machineParameter")

    // One quantity for each axis.
    component AxisRow: KGroupBox {
        id: axisRow
        property string copy: ""
        property string suffix: ":"
        property var shownAxes: dialog.axes
        Layout.fillWidth: true
        RowLayout {
            spacing: 10
            Repeater {
                model: axisRow.shownAxes
                KPositionField {
                    label: dialog.axisName(modelData) + axisRow.suffix
                    labelWidth: axisRow.suffix.length > 1 ? 70 : 40
                    name: axisRow.copy
                    index: modelData
                    minValue: 0
                }
            }
        }
    }

    ColumnLayout {
        id: content
        x: 20
        y: 40
        spacing: 6
        enabled: dialog.editable

        AxisRow {
            title: "坐标细分 [count/mm]"; copy: "countPerUnitT"
            shownAxes: dialog.existMirror ? [1, 2, 3, 4, 5, 9, 10] : dialog.axes
        }
        AxisRow { title: "运行速度 [mm/s]"; copy: "jogRunSpeedT" }
        AxisRow { title: "手动速度 [mm/s]"; copy: "jogHandleSpeedT" }
        AxisRow { title: "回零速度 [mm/s]"; copy: "runinZeroSpeedT" }
        AxisRow { title: "往负极限速度 [mm/s]"; copy: "NegativeLimitSpeedT"; suffix: "极限:" }

        KGroupBox {
            title: "软限位"
            Layout.fillWidth: true
            GridLayout {
                columns: 4
                columnSpacing: 8
                rowSpacing: 2
                Repeater {
                    model: dialog.axes
                    delegate: KPositionField {
                        Layout.row: index
                        Layout.column: 0
                        label: dialog.axisName(modelData) + "负限位"
                        name: "negativeSoftLimitVT"; index: modelData; motor: modelData; unit: "mm"
                        currentText: "获取"; offersMove: false; idle: dialog.idle
                    }
                }
                Repeater {
                    model: dialog.axes
                    delegate: KCopyCheckBox {
                        Layout.row: index
                        Layout.column: 1
                        text: "启用"; name: "negativeSoftLimitST"; index: modelData
                    }
                }
                Repeater {
                    model: dialog.axes
                    delegate: KPositionField {
                        Layout.row: index
                        Layout.column: 2
                        label: dialog.axisName(modelData) + "正限位"
                        name: "forwardSoftLimitVT"; index: modelData; motor: modelData; unit: "mm"
                        currentText: "获取"; offersMove: false; idle: dialog.idle
                    }
                }
                Repeater {
                    model: dialog.axes
                    delegate: KCopyCheckBox {
                        Layout.row: index
                        Layout.column: 3
                        text: "启用"; name: "forwardSoftLimitST"; index: modelData
                    }
                }
            }
        }

        RowLayout {
            spacing: 8
            KGroupBox {
                title: "JOG方向设置"
                RowLayout {
                    KCopyCheckBox { text: "X轴反向"; name: "xJogReverseT" }
                    KCopyCheckBox { text: "Y轴反向"; name: "yJogReverseT" }
                    KCopyCheckBox { text: "Z轴反向"; name: "zJogReverseT" }
                    KCopyCheckBox { text: "W轴反向"; name: "wJogReverseT" }
                }
            }
            KCopyCheckBox { text: "使用龙门双驱"; name: "gantry_dual_driverT" }
            KCopyCheckBox { text: "二轴主轴"; name: "set2MainAxisT" }
            Item { Layout.fillWidth: true }
            KButton {
                objectName: "saveButton"
                text: "保存"
                // The save sets the card up anew: not while the machine is busy.
                enabled: dialog.job !== null && dialog.job.machineBusy === ""
                onClicked: dialog.facade.saveSetUp("machineParameter")
            }
        }
    }
}
