import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The regular array of the selection. The manual array and the crack lines
// belong to the facade and stay disabled until it offers them.
KEditDialog {
    id: dialog
    objectName: "editRegularArray"
    titleText: "阵列"
    width: 460
    height: 520

    property int colDir: 1
    property int rowDir: 0
    property int spanType: 0
    // The facade does not draw crack lines yet.
    readonly property bool crackLinesOffered: false

    function whole(text) {
        var v = parseInt(text)
        return isNaN(v) ? 0 : v
    }

    onConfirmed: actionDispatch.regularArray(whole(cols.text), whole(rows.text), number(colSpan.text),
                                             number(rowSpan.text), spanType, colDir, rowDir)

    TabBar {
        id: tabs
        Layout.fillWidth: true
        TabButton { objectName: "tabAuto"; text: "自动阵列" }
        TabButton { objectName: "tabManual"; text: "手动阵列"; enabled: false }
    }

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
            enabled: dialog.crackLinesOffered
            checked: cutter.autoCreateSeamaLine === true
            onToggled: cutter.autoCreateSeamaLine = checked
        }
        KTextEdit {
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
