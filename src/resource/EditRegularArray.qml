import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// "阵列": the regular array of the selection ("自动阵列"), or one copy of it
// by the offset between two taught machine positions ("手动阵列", whose
// "生成" leaves the dialog open for the next copy).
KEditDialog {
    id: dialog
    objectName: "editRegularArray"
    titleText: "阵列"
    width: 460
    height: 560

    property int colDir: 1
    property int rowDir: 0
    property int spanType: 0
    // The tabs as pages, for whoever shows them one by one.
    property alias currentIndex: tabs.currentIndex
    readonly property int count: tabs.count
    readonly property bool manual: tabs.currentIndex === 1
    readonly property bool hasMotion: typeof motionManager !== "undefined" && motionManager !== null

    confirmText: manual ? "生成" : "确定"
    closeOnConfirm: !manual

    function whole(text) {
        var v = parseInt(text)
        return isNaN(v) ? 0 : v
    }

    onConfirmed: {
        if (manual) {
            addNewFunction.basicPointX = number(baseX.text)
            addNewFunction.basicPointY = number(baseY.text)
            addNewFunction.offsePointX = number(offsetX.text)
            addNewFunction.offsePointY = number(offsetY.text)
            addNewFunction.handleRegularArray()
        } else {
            if (crackLines.checked)
                cutter.createSeamaLineL = number(crackLength.text)
            actionDispatch.regularArray(whole(cols.text), whole(rows.text), number(colSpan.text),
                                        number(rowSpan.text), spanType, colDir, rowDir)
        }
    }

    TabBar {
        id: tabs
        Layout.fillWidth: true
        TabButton { objectName: "tabAuto"; text: "自动阵列" }
        TabButton { objectName: "tabManual"; text: "手动阵列" }
    }

    StackLayout {
        Layout.fillWidth: true
        currentIndex: tabs.currentIndex

        ColumnLayout {
            GridLayout {
                columns: 2
                KTextEdit { id: rows; objectName: "fieldRows"; caption: "行数"; text: "2"; minValue: 0; maxValue: dialog.fieldLimit }
                KTextEdit { id: cols; objectName: "fieldCols"; caption: "列数"; text: "2"; minValue: 0; maxValue: dialog.fieldLimit }
                KTextEdit { id: rowSpan; objectName: "fieldRowSpan"; caption: "行距"; unit: "mm"; text: "0"; minValue: 0; maxValue: dialog.fieldLimit }
                KTextEdit { id: colSpan; objectName: "fieldColSpan"; caption: "列距"; unit: "mm"; text: "0"; minValue: 0; maxValue: dialog.fieldLimit }
            }
            RowLayout {
                Label { text: "间距类型" }
                ButtonGroup { id: spans }
                RadioButton { objectName: "spanGap"; text: "间距"; checked: true; ButtonGroup.group: spans; onClicked: dialog.spanType = 0 }
                RadioButton { objectName: "spanPitch"; text: "偏移"; ButtonGroup.group: spans; onClicked: dialog.spanType = 1 }
            }
            RowLayout {
                ButtonGroup { id: colDirs }
                RadioButton { objectName: "colLeft"; text: "向左"; ButtonGroup.group: colDirs; onClicked: dialog.colDir = 0 }
                RadioButton { objectName: "colRight"; text: "向右"; checked: true; ButtonGroup.group: colDirs; onClicked: dialog.colDir = 1 }
                ButtonGroup { id: rowDirs }
                RadioButton { objectName: "rowUp"; text: "向上"; checked: true; ButtonGroup.group: rowDirs; onClicked: dialog.rowDir = 0 }
                RadioButton { objectName: "rowDown"; text: "向下"; ButtonGroup.group: rowDirs; onClicked: dialog.rowDir = 1 }
            }
        }

        GridLayout {
            columns: 2
            KTextEdit { id: baseX; objectName: "fieldBaseX"; caption: "基点坐标X:"; unit: "mm"; minValue: -dialog.fieldLimit; maxValue: dialog.fieldLimit
                        text: String(addNewFunction.basicPointX); onAccepted: addNewFunction.basicPointX = dialog.number(text) }
            KTextEdit { id: baseY; objectName: "fieldBaseY"; caption: "Y:"; unit: "mm"; minValue: -dialog.fieldLimit; maxValue: dialog.fieldLimit
                        text: String(addNewFunction.basicPointY); onAccepted: addNewFunction.basicPointY = dialog.number(text) }
            KTextEdit { id: offsetX; objectName: "fieldOffsetX"; caption: "偏移坐标X:"; unit: "mm"; minValue: -dialog.fieldLimit; maxValue: dialog.fieldLimit
                        text: String(addNewFunction.offsePointX); onAccepted: addNewFunction.offsePointX = dialog.number(text) }
            KTextEdit { id: offsetY; objectName: "fieldOffsetY"; caption: "Y:"; unit: "mm"; minValue: -dialog.fieldLimit; maxValue: dialog.fieldLimit
                        text: String(addNewFunction.offsePointY); onAccepted: addNewFunction.offsePointY = dialog.number(text) }
            KButton {
                objectName: "takeBase"
                text: "获取基点坐标"
                enabled: dialog.hasMotion
                onClicked: {
                    addNewFunction.basicPointX = motionManager.currentX
                    addNewFunction.basicPointY = motionManager.currentY
                    baseX.text = String(addNewFunction.basicPointX)
                    baseY.text = String(addNewFunction.basicPointY)
                }
            }
            KButton {
                objectName: "takeOffset"
                text: "获取偏移坐标"
                enabled: dialog.hasMotion
                onClicked: {
                    addNewFunction.offsePointX = motionManager.currentX
                    addNewFunction.offsePointY = motionManager.currentY
                    offsetX.text = String(addNewFunction.offsePointX)
                    offsetY.text = String(addNewFunction.offsePointY)
                }
            }
            KButton {
                objectName: "moveToBase"
                text: "移到基点"
                enabled: dialog.hasMotion && typeof cutter !== "undefined" && cutter.machineBusy === ""
                onClicked: {
                    if (motionManager.operatorMoveTo(1, dialog.number(baseX.text)))
                        motionManager.operatorMoveTo(2, dialog.number(baseY.text))
                }
            }
        }
    }

    KCheckBox {
        objectName: "autoGroup"
        text: "自动按阵列块分组"
        visible: typeof layerParameter !== "undefined" && layerParameter.useOrientationGroup === true
        checked: userSetting.arrayAutoGroup === true
        onToggled: userSetting.arrayAutoGroup = checked
    }
    KCheckBox {
        objectName: "autoRemoveOthers"
        text: "自动删除其它图形"
        checked: userSetting.arrayAutoRemoveOthers === true
        onToggled: userSetting.arrayAutoRemoveOthers = checked
    }
    RowLayout {
        KCheckBox {
            id: crackLines
            objectName: "autoCrackLines"
            text: "自动生成裂片线"
            checked: cutter.autoCreateSeamaLine === true
            onToggled: cutter.autoCreateSeamaLine = checked
        }
        KTextEdit {
            id: crackLength
            objectName: "fieldCrackLength"
            caption: "线长"
            unit: "mm"
            visible: crackLines.checked
            text: String(cutter.createSeamaLineL !== undefined ? cutter.createSeamaLineL : 0)
            minValue: 0
            maxValue: dialog.fieldLimit
            onAccepted: cutter.createSeamaLineL = dialog.number(text)
        }
    }
    Item { Layout.fillHeight: true }
}
