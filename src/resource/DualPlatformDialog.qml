import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The automation of the exchange table: whether a started job runs it, the
// roll feed, the table choice and flow pattern, and the positions of each
// table. The controls edit the facade's copies of the page "dualPlatforms",
// loaded when the dialog opens; "保存" writes them into the table and its file.
KWindow {
    id: dialog
    objectName: "dualPlatformDialog"
    width: content.implicitWidth + 40
    height: content.implicitHeight + 70
    titleText: "自动化"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var machine: typeof machineSetting !== "undefined" ? machineSetting : null
    readonly property bool tableRunning: table !== null && table.isRunning === true
    readonly property bool idle: !tableRunning && !(job !== null && job.isRunning === true)
    readonly property string customer: job !== null && typeof job.customerName === "string" ? job.customerName : ""
    readonly property int choice: copy("currentPlatT", 0)

    function copy(name, fallback) {
        return facade !== null && facade[name] !== undefined ? facade[name] : fallback
    }

    onOpenWindow: if (facade !== null) facade.openWindowLoadSetUp("dualPlatforms")

    // The positions of one table; its motor is 2 (table 1) or 4 (table 2).
    component TableGroup: KGroupBox {
        id: group
        property int number: 1
        readonly property int motorY: number === 1 ? 2 : 4
        readonly property string n: String(number)
        title: "平台" + n + "参数"
        // The choice includes this table: alone (number - 1) or both (2).
        enabled: dialog.choice === number - 1 || dialog.choice === 2
        Layout.alignment: Qt.AlignTop

        ColumnLayout {
            spacing: 4
            KPositionField {
                label: "上料位X"; name: "double_loadPosX" + group.n + "T"; motor: 1; idle: dialog.idle
                visible: dialog.choice === group.number - 1
            }
            KPositionField {
                label: "上料位Y"; name: "double_loadPosY" + group.n + "T"; motor: group.motorY; idle: dialog.idle
            }
            KPositionField {
                label: "下料位X"; name: "double_unloadPosX" + group.n + "T"; motor: 1; idle: dialog.idle
                visible: dialog.choice === group.number - 1
            }
            KPositionField {
                label: "下料位Y"; name: "double_unloadPosY" + group.n + "T"; motor: group.motorY; idle: dialog.idle
            }
            KPositionField {
                label: "待加工位"; name: "plat" + group.n + "_waitWorkPT"; motor: group.motorY; idle: dialog.idle
                visible: dialog.choice === 2
            }
            KPositionField {
                label: "清洁位X"; name: "plat" + group.n + "_cleanPXT"; motor: 1; idle: dialog.idle
                visible: dialog.customer === "bex_ra_glassCutting" || dialog.customer === "bex_ra"
            }
            KPositionField {
                label: "清洁位Y"; name: "plat" + group.n + "_cleanPYT"; motor: group.motorY; idle: dialog.idle
                visible: dialog.customer === "bex_ra_glassCutting" || dialog.customer === "bex_ra"
            }
            KPositionField {
                label: "毛刷位X"; name: "plat" + group.n + "_brushPXT"; motor: 1; idle: dialog.idle
                visible: dialog.customer === "bex_ra"
            }
            KPositionField {
                label: "毛刷位Y"; name: "plat" + group.n + "_brushPYT"; motor: group.motorY; idle: dialog.idle
                visible: dialog.customer === "bex_ra"
            }
            KPositionField {
                label: "清洁速度"; name: "plat" + group.n + "_clean_speedT"; whole: true; unit: "mm/s"
                visible: dialog.customer === "bex_ra"
            }
            KPositionField {
                label: "真空破时间"; name: "plat" + group.n + "_vacuum_TimeT"; whole: true; unit: "ms"
                visible: dialog.customer === "bex_ra_glassCutting"
            }
        }
    }

    ColumnLayout {
        id: content
        x: 20
        y: 40
        spacing: 8

        RowLayout {
            spacing: 12
            KCheckBox {
                objectName: "useAutomation"
                text: "使用自动化"
                checked: dialog.copy("useAutomationT", false) === true
                onToggled: {
                    dialog.facade.useAutomationT = checked
                    if (!checked)
                        dialog.facade.usePullingMaterialT = false
                }
            }
            KCheckBox {
                objectName: "usePullingMaterial"
                text: "启用卷料"
                visible: dialog.copy("useAutomationT", false) === true
                         && dialog.machine !== null && dialog.machine.currentMachineType === 1
                checked: dialog.copy("usePullingMaterialT", false) === true
                onToggled: dialog.facade.usePullingMaterialT = checked
            }
            KButton {
                objectName: "rollButton"
                text: "卷料参数"
                visible: dialog.copy("useAutomationT", false) === true
                         && dialog.machine !== null && dialog.machine.currentMachineType === 1
                enabled: dialog.copy("usePullingMaterialT", false) === true
                onClicked: if (dialog.transientParent && typeof dialog.transientParent.openDialog === "function")
                               dialog.transientParent.openDialog("RollDialog.qml")
            }
        }
        RowLayout {
            spacing: 12
            KComboBox {
                objectName: "tableChoice"
                caption: "平台选择"
                Layout.preferredWidth: 220
                Layout.fillWidth: false
                visible: dialog.machine !== null && dialog.machine.useDoublePlat === true
                model: dialog.table !== null ? dialog.table.selectPlat : []
                currentIndex: dialog.choice
                onActivated: function (index) { dialog.facade.currentPlatT = index }
            }
            KComboBox {
                objectName: "flowPattern"
                caption: "流程模式"
                Layout.preferredWidth: 220
                Layout.fillWidth: false
                model: dialog.table !== null ? dialog.table.selectFlowPattern : []
                currentIndex: dialog.copy("currentFlowPatternT", 0)
                onActivated: function (index) { dialog.facade.currentFlowPatternT = index }
            }
        }
        RowLayout {
            spacing: 12
            TableGroup { number: 1 }
            TableGroup { number: 2 }
        }
        KButton {
            objectName: "saveButton"
            Layout.alignment: Qt.AlignRight
            text: "保存"
            // The page is saved only while neither a job nor the automation runs.
            enabled: dialog.machineIdle && dialog.facade !== null
            onClicked: dialog.facade.saveSetUp("dualPlatforms")
        }
    }
}
