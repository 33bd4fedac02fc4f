import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The test pattern that calibrates the camera against the cut: a cross,
// circle or square around the relative zero, its size and the focus, edited
// on the page "testCutshape" (loaded when the dialog opens, saved by "保存");
// "开始" cuts the pattern as stored: an edit counts after "保存". Like the
// ribbon's "校准图形" that opens it, the page is for a level above 0 while
// idle; a run also needs the machine free.
KWindow {
    id: dialog
    objectName: "testPatternDialog"
    width: 380
    height: 300
    titleText: "切割相机校准图形参数设置"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var sizeCaptions: ["十字半径", "圆半径", "半边长"]

    KAvailability {
        id: avail
    }

    onOpenWindow: {
        if (facade === null)
            return
        facade.openWindowLoadSetUp("testCutshape")
        var shape = facade.selectModelT
        shapeBox.currentIndex = shape >= 0 && shape < 3 ? shape : 0
        sizeField.text = String(facade.testModelParamT)
        focusField.text = String(facade.testModelFocusZT)
    }

    // The field's number within its limits, or null.
    function numberOf(field) {
        var v = Number(field.text)
        if (field.text === "" || isNaN(v) || v < field.minValue || v > field.maxValue)
            return null
        return v
    }
    // The fields into the page's copies; false (with a message) when one is no number.
    function takeFields() {
        var size = numberOf(sizeField)
        var focus = numberOf(focusField)
        if (facade === null)
            return false
        if (size === null || focus === null) {
            console.info("尺寸和焦点须为有效数值")
            return false
        }
        facade.selectModelT = shapeBox.currentIndex
        facade.testModelParamT = size
        facade.testModelFocusZT = focus
        return true
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        KComboBox {
            id: shapeBox
            objectName: "selectModel"
            Layout.fillWidth: true
            caption: "类型"
            model: ["十字", "圆", "正方形"]
            enabled: avail.editable
        }
        KTextEdit {
            id: sizeField
            objectName: "testModelParam"
            Layout.fillWidth: true
            caption: dialog.sizeCaptions[Math.max(0, shapeBox.currentIndex)]
            unit: "mm"
            minValue: 0
            maxValue: 900000
            text: "0"
            enabled: avail.editable
        }
        KTextEdit {
            id: focusField
            objectName: "testModelFocusZ"
            Layout.fillWidth: true
            caption: "焦点"
            unit: "mm"
            minValue: -900000
            maxValue: 900000
            text: "0"
            enabled: avail.editable
        }
        Label {
            objectName: "storedNote"
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "开始按已保存的参数切割"
            color: "#5a6478"
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 24
            KButton {
                objectName: "start"
                text: "开始"
                // The job controller's interlock decides; this only mirrors it.
                enabled: avail.editable && avail.machineFree
                onClicked: dialog.job.cutTestModel()
            }
            KButton {
                objectName: "save"
                text: "保存"
                enabled: avail.editable
                onClicked: {
                    if (dialog.takeFields())
                        dialog.facade.saveSetUp("testCutshape")
                }
            }
            KButton {
                objectName: "close"
                text: "关闭"
                onClicked: dialog.closeWindow()
            }
        }
    }
}
