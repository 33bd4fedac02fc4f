import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// "图形拉伸参数": stretches the taken shapes inside the box drawn on the canvas
// by the typed offset; each "确定" replaces the previous result and the dialog
// stays open. Closing it ends the stretch.
KWindow {
    id: dialog
    width: 300
    height: 300
    titleText: "图形拉伸参数"

    function number(text) {
        var v = Number(text)
        return (text === "" || isNaN(v)) ? 0 : v
    }

    onCloseWindow: {
        if (typeof drawingView !== "undefined")
            drawingView.notifyDrawInfo("取消图形拉伸")
        actionDispatch.currentOperation = "select"
        addNewFunction.clearStretchParameter()
        cutter.isHandleStretch = false
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 50
        spacing: 12
        enabled: dialog.drawingEditable

        KTextEdit {
            id: offsetX
            objectName: "offsetX"
            Layout.fillWidth: true
            caption: "偏移X"
            unit: "mm"
            text: "0"
            minValue: -900000
            maxValue: 900000
        }
        KTextEdit {
            id: offsetY
            objectName: "offsetY"
            Layout.fillWidth: true
            caption: "偏移Y"
            unit: "mm"
            text: "0"
            minValue: -900000
            maxValue: 900000
        }
        Item { Layout.fillHeight: true }
        KButton {
            objectName: "confirm"
            Layout.alignment: Qt.AlignRight
            text: "确定"
            onClicked: {
                var start = cutter.startStretch
                cutter.endStretch = Qt.point(start.x + dialog.number(offsetX.text), start.y + dialog.number(offsetY.text))
                addNewFunction.shapeStretching()
            }
        }
    }
}
