import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// "填充": the contour switches and the eight fill sets of a hatch over the
// selected shapes. Each control edits its entry of the facade's fill lists;
// "确定" makes the hatch and closes the dialog.
KWindow {
    id: dialog
    width: 450
    height: 370
    titleText: "填充"

    // The fill set shown, 0 .. 7.
    property int fillSet: 0

    // Writes value into entry fillSet of the facade's list name.
    function setEntry(name, value) {
        var list = addNewFunction[name]
        if (list[fillSet] === value)
            return
        list[fillSet] = value
        addNewFunction[name] = list
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 40
        enabled: dialog.drawingEditable

        RowLayout {
            CheckBox {
                text: "使能轮廓"
                checked: addNewFunction.useOutLine
                onToggled: addNewFunction.useOutLine = checked
            }
            CheckBox {
                text: "轮廓优先"
                checked: addNewFunction.priorityOutLine
                onToggled: addNewFunction.priorityOutLine = checked
            }
        }
        ComboBox {
            objectName: "fillSetChoice"
            Layout.fillWidth: true
            model: ["填充1", "填充2", "填充3", "填充4", "填充5", "填充6", "填充7", "填充8"]
            currentIndex: dialog.fillSet
            onActivated: function (index) { dialog.fillSet = index }
        }
        GridLayout {
            columns: 2
            CheckBox {
                text: "使能"
                checked: addNewFunction.enableFillIn[dialog.fillSet] === true
                onToggled: dialog.setEntry("enableFillIn", checked)
            }
            CheckBox {
                text: "平均分布填充线"
                checked: addNewFunction.fillInAverageSpace[dialog.fillSet] === true
                onToggled: dialog.setEntry("fillInAverageSpace", checked)
            }
            Label { text: "图层" }
            ComboBox {
                model: 17
                currentIndex: addNewFunction.fillInLayer[dialog.fillSet] || 0
                onActivated: function (index) { dialog.setEntry("fillInLayer", index) }
            }
            Label { text: "填充方式" }
            ComboBox {
                model: ["单向填充", "双向填充", "弓形填充", "回形填充"]
                currentIndex: addNewFunction.fillInType[dialog.fillSet] || 0
                onActivated: function (index) { dialog.setEntry("fillInType", index) }
            }
            KTextEdit {
                Layout.columnSpan: 2
                caption: "角度:"
                unit: "°"
                text: addNewFunction.fillInAngle[dialog.fillSet] || 0
                onAccepted: dialog.setEntry("fillInAngle", Number(text))
            }
            KTextEdit {
                Layout.columnSpan: 2
                caption: "线间距:"
                unit: "mm"
                minValue: 0
                maxValue: 900000
                text: addNewFunction.fillInLineSpace[dialog.fillSet] || 0
                onAccepted: dialog.setEntry("fillInLineSpace", Number(text))
            }
            KTextEdit {
                Layout.columnSpan: 2
                caption: "圈数:"
                minValue: 0
                maxValue: 900000
                text: addNewFunction.nCyLineCount[dialog.fillSet] || 0
                onAccepted: dialog.setEntry("nCyLineCount", Math.round(Number(text)))
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            KButton {
                text: "确定"
                onClicked: {
                    addNewFunction.drawHatch()
                    dialog.closeWindow()
                }
            }
            KButton {
                text: "取消"
                onClicked: dialog.closeWindow()
            }
        }
    }
}
