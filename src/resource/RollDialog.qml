import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The roll feed of the film-cutting machine: material width and pieces per
// load in the page "dualPlatforms" that the automation dialog loaded, the
// area, count and pulling axis as the table has them, the feed by hand, the
// quarter turn of the selection and the opening of a drawing.
KWindow {
    id: dialog
    objectName: "rollDialog"
    width: content.implicitWidth + 40
    height: content.implicitHeight + 70
    titleText: "卷料参数"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property var functions: typeof dualPlatFormFunction !== "undefined" ? dualPlatFormFunction : null
    readonly property var files: typeof modifyFunciton !== "undefined" ? modifyFunciton : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property bool idle: !(table !== null && table.isRunning === true) && !(job !== null && job.isRunning === true)
    readonly property bool stepMode: job !== null && job.handleStepEneble === true

    // A value of the table, shown only.
    component Display: RowLayout {
        property string label: ""
        property string name: ""
        property string unit: ""
        Label { text: parent.label; Layout.preferredWidth: 80 }
        Label {
            objectName: parent.name
            Layout.preferredWidth: 90
            text: dialog.table !== null && dialog.table[parent.name] !== undefined ? String(dialog.table[parent.name]) : ""
        }
        Label { text: parent.unit }
    }

    ColumnLayout {
        id: content
        x: 20
        y: 40
        spacing: 6

        KPositionField { label: "材料宽度"; name: "materialWidthT"; unit: "mm" }
        KPositionField { label: "加工数量"; name: "processNumberT"; whole: true }
        KCheckBox {
            objectName: "materialHaCheck"
            text: "有检测"
            checked: dialog.facade !== null && dialog.facade.materialHaCheckT === true
            onToggled: dialog.facade.materialHaCheckT = checked
        }
        Display { label: "材料面积"; name: "materialArea"; unit: "㎡" }
        Display { label: "加工余量"; name: "processMargin" }
        Display { label: "拉料轴"; name: "rollAxsi" }
        RowLayout {
            spacing: 8
            KCheckBox {
                objectName: "rotate90"
                text: "旋转90°"
                enabled: dialog.idle && dialog.drawingEditable && dialog.functions !== null
                onToggled: dialog.functions.rollRotate_90(checked)
            }
            KButton {
                objectName: "openFile"
                text: "打开文件"
                enabled: dialog.idle && dialog.drawingEditable && dialog.files !== null
                onClicked: dialog.files.openCurrentFile()
            }
            KButton {
                id: pullButton
                objectName: "pullButton"
                text: "拉料"
                // Enabled while it holds the feed itself: disabled, it would end the hold.
                enabled: dialog.idle && dialog.functions !== null && dialog.job !== null
                         && (dialog.job.machineBusy === "" || dialog.job.machineBusy === "拉料中")
                // The press holds the machine as "拉料"; outside step mode the
                // feed runs while the button is held, and every end of the
                // press stops it.
                property bool pulling: false
                // The hold this press took: its end ends that one alone.
                property int take: 0
                KHold {
                    objectName: "hold"
                    onBegun: {
                        // The hold and the feed are one press: a stop in
                        // between leaves nothing to feed.
                        pullButton.take = dialog.functions.rollJog()
                        if (pullButton.take === 0)
                            return
                        pullButton.pulling = true
                    }
                    onEnded: {
                        if (!pullButton.pulling)
                            return
                        pullButton.pulling = false
                        // A stop has ended the pull and its hold: the end ends only a hold still its own.
                        if (dialog.job.heldAction !== "拉料")
                            return
                        if (!dialog.stepMode)
                            dialog.functions.rollJogStop()
                        dialog.job.endHeldTake("拉料", pullButton.take)
                    }
                }
            }
        }
        KButton {
            objectName: "saveButton"
            Layout.alignment: Qt.AlignRight
            text: "保存"
            // The page is saved only while neither a job nor the automation runs.
            enabled: dialog.idle && dialog.facade !== null
            onClicked: dialog.facade.saveSetUp("dualPlatforms")
        }
    }
}
