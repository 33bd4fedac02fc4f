import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The platform: the cutting range of the active table, the fixed point and
// the loading and unloading positions of both tables. The controls edit the
// facade's copies of the page "cutRange", loaded when the dialog opens;
// "保存" writes them, hands the range to the active table and fits the view
// to it.
KWindow {
    id: dialog
    objectName: "cutRangeDialog"
    width: content.implicitWidth + 40
    height: content.implicitHeight + 70
    titleText: "平台参数设置"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property var device: typeof deviceConfig !== "undefined" ? deviceConfig : null
    readonly property var machine: typeof machineSetting !== "undefined" ? machineSetting : null
    readonly property bool doublePlat: machine !== null && machine.useDoublePlat === true
    readonly property var canvas: typeof drawingView !== "undefined" ? drawingView : null
    readonly property bool idle: !(job !== null && job.isRunning === true) && !(table !== null && table.isRunning === true)
    readonly property bool editable: idle && job !== null && job.userPermission > 0
    readonly property bool platform2: table !== null && table.isPlatform2 === true

    onOpenWindow: if (facade !== null) facade.openWindowLoadSetUp("cutRange")

    // Saves the page; the range then belongs to the active table and the view
    // shows it.
    function save() {
        facade.saveSetUp("cutRange")
        if (device === null || table === null)
            return
        var n = platform2 ? "2" : "1"
        table["cutRangeLeft" + n] = device.cutRangeLeft
        table["cutRangeTop" + n] = device.cutRangeTop
        table["cutRangeRight" + n] = device.cutRangeRight
        table["cutRangeBottom" + n] = device.cutRangeBottom
        if (canvas !== null && typeof canvas.fitCutRange === "function")
            canvas.fitCutRange()
    }

    ColumnLayout {
        id: content
        x: 20
        y: 40
        spacing: 8
        enabled: dialog.editable

        RowLayout {
            spacing: 8
            KGroupBox {
                objectName: "rangeGroup"
                title: dialog.platform2 ? "平台2切割范围" : "平台切割范围"
                Layout.alignment: Qt.AlignTop
                ColumnLayout {
                    spacing: 4
                    KPositionField { label: "左上X"; name: "cutRangeLeftT"; unit: "mm" }
                    KPositionField { label: "左上Y"; name: "cutRangeTopT"; unit: "mm" }
                    KPositionField { label: "右下X"; name: "cutRangeRightT"; unit: "mm" }
                    KPositionField { label: "右下Y"; name: "cutRangeBottomT"; unit: "mm" }
                }
            }
            KGroupBox {
                title: "定位点"
                Layout.alignment: Qt.AlignTop
                ColumnLayout {
                    spacing: 4
                    KPositionField { label: "定点X"; name: "fixedPointXT"; unit: "mm"; motor: 1; idle: dialog.idle }
                    KPositionField {
                        label: "定点Y"; name: "fixedPointYT"; unit: "mm"; motor: dialog.platform2 ? 4 : 2
                        idle: dialog.idle
                    }
                }
            }
        }
        KGroupBox {
            title: "下料位设置"
            Layout.fillWidth: true
            RowLayout {
                spacing: 16
                Repeater {
                    // The second table's positions only where it is used.
                    model: dialog.doublePlat ? ["1", "2"] : ["1"]
                    delegate: ColumnLayout {
                        spacing: 4
                        readonly property string n: modelData
                        readonly property int motorY: n === "1" ? 2 : 4
                        Label { text: "平台" + n }
                        KPositionField { label: "上料X"; name: "double_loadPosX" + n + "T"; motor: 1; idle: dialog.idle }
                        KPositionField { label: "上料Y"; name: "double_loadPosY" + n + "T"; motor: motorY; idle: dialog.idle }
                        KPositionField { label: "下料X"; name: "double_unloadPosX" + n + "T"; motor: 1; idle: dialog.idle }
                        KPositionField { label: "下料Y"; name: "double_unloadPosY" + n + "T"; motor: motorY; idle: dialog.idle }
                    }
                }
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
