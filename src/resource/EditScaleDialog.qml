import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Scales the selection to a target size ("尺寸") or by factors ("倍数") about
// a reference point of its box; "等比" keeps the proportion, and
// "应用到相似图形" scales every similar shape about its own centre.
KEditDialog {
    id: dialog
    objectName: "editScaleDialog"
    titleText: "尺寸"
    height: 420

    property bool byFactor: false
    property rect box: Qt.rect(0, 0, 0, 0) // the selection's box, mm
    readonly property bool keepRatio: userSetting.scaleKeepRatio === true

    function round(d) {
        return Math.round(d * 1000) / 1000
    }

    function setMode(factor) {
        if (factor === byFactor)
            return
        var x = number(fieldX.text), y = number(fieldY.text)
        if (factor) {
            if (box.width !== 0) fieldX.text = String(x / box.width)
            if (box.height !== 0) fieldY.text = String(y / box.height)
        } else {
            if (box.width !== 0) fieldX.text = String(x * box.width)
            if (box.height !== 0) fieldY.text = String(y * box.height)
        }
        byFactor = factor
        modeFactor.checked = factor
        modeSize.checked = !factor
    }

    // A field was confirmed: with "等比" the other one follows.
    function follow(fromX) {
        if (!keepRatio)
            return
        var v = number(fromX ? fieldX.text : fieldY.text)
        var other = v
        if (!byFactor) {
            if (fromX && box.width !== 0)
                other = v * box.height / box.width
            else if (!fromX && box.height !== 0)
                other = v * box.width / box.height
        }
        if (fromX) fieldY.text = String(round(other))
        else fieldX.text = String(round(other))
    }

    // The factors the fields ask for: [sx, sy].
    function factors() {
        var x = number(fieldX.text), y = number(fieldY.text), sx, sy
        if (byFactor) {
            sx = x
            sy = y
            if (round(box.width) === 0) sx = sy
            else if (round(box.height) === 0) sy = sx
            else if (keepRatio) sy = sx
        } else if (round(box.width) === 0) {
            sy = y / box.height
            sx = sy
        } else if (round(box.height) === 0) {
            sx = x / box.width
            sy = sx
        } else {
            sx = x / box.width
            sy = y / box.height
            if (keepRatio) {
                if (Math.abs(sx - 1) > Math.abs(sy - 1)) sy = sx
                else sx = sy
            }
        }
        return [sx, sy]
    }

    onOpenWindow: {
        byFactor = false
        modeSize.checked = true
        box = actionDispatch.getSelectedBox()
        fieldX.text = String(round(box.width))
        fieldY.text = String(round(box.height))
        reference.reset()
    }

    onConfirmed: {
        if (box.width === 0 && box.height === 0)
            return
        if (userSetting.scaleApplyToSimilar) {
            drawingView.refreshCounters()
            if (drawingView.selectedCount !== 1) {
                console.info("应用到相识图形只能选中一个图形")
                return
            }
        }
        var f = factors()
        actionDispatch.scaleSelected(reference.point(box), f[0], f[1])
    }

    RowLayout {
        ButtonGroup { id: modes }
        RadioButton { id: modeSize; objectName: "modeSize"; text: "尺寸"; checked: true; ButtonGroup.group: modes; onClicked: dialog.setMode(false) }
        RadioButton { id: modeFactor; objectName: "modeFactor"; text: "倍数"; ButtonGroup.group: modes; onClicked: dialog.setMode(true) }
    }
    KTextEdit { id: fieldX; objectName: "fieldX"; caption: "X"; text: "0"; minValue: -dialog.fieldLimit; maxValue: dialog.fieldLimit; onAccepted: dialog.follow(true) }
    KTextEdit { id: fieldY; objectName: "fieldY"; caption: "Y"; text: "0"; minValue: -dialog.fieldLimit; maxValue: dialog.fieldLimit; onAccepted: dialog.follow(false) }
    RowLayout {
        KCheckBox {
            objectName: "keepRatio"
            text: "等比"
            checked: dialog.keepRatio
            onToggled: userSetting.scaleKeepRatio = checked
        }
        KCheckBox {
            objectName: "applyToSimilar"
            text: "应用到相似图形"
            checked: userSetting.scaleApplyToSimilar === true
            onToggled: userSetting.scaleApplyToSimilar = checked
        }
    }
    KReferencePoint { id: reference }
    Item { Layout.fillHeight: true }
}
