import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Cyclic cutting: how many times the job runs and the pause between the
// cycles; confirming arms it for the next start, or starts at once.
KWindow {
    id: dialog
    objectName: "circulateDialog"
    width: 360
    height: 260
    titleText: "循环加工"

    property var jobController: typeof cutter !== "undefined" ? cutter : null

    onOpenWindow: {
        if (!jobController)
            return
        // Fewer than two cycles is no cyclic cutting; a fresh controller holds 0.
        numberField.text = String(Math.max(2, jobController.circulateNumber))
        intervalField.text = String(jobController.circulateInterval)
        startBox.checked = jobController.isStart === true
    }

    // A whole number within the field's limits, or null.
    function wholeOf(field) {
        var v = Number(field.text)
        if (field.text === "" || isNaN(v) || v !== Math.floor(v) || v < field.minValue || v > field.maxValue)
            return null
        return v
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        KTextEdit {
            id: numberField
            objectName: "circulateNumber"
            Layout.fillWidth: true
            caption: "循环次数"
            minValue: 2
            maxValue: 100000
            text: "2"
        }
        KTextEdit {
            id: intervalField
            objectName: "circulateInterval"
            Layout.fillWidth: true
            caption: "间隔时间"
            unit: "s"
            minValue: 0
            maxValue: 86400
            text: "0"
        }
        KCheckBox {
            id: startBox
            objectName: "isStart"
            text: "确定后立即开始"
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 24
            KButton {
                objectName: "confirm"
                text: "确定"
                onClicked: {
                    var c = dialog.jobController
                    var n = dialog.wholeOf(numberField)
                    var s = dialog.wholeOf(intervalField)
                    if (!c)
                        return
                    if (n === null || s === null) {
                        console.info("循环次数须为 2 以上的整数，间隔时间须为 0 以上的整数秒")
                        return
                    }
                    c.circulateNumber = n
                    c.circulateInterval = s
                    c.isStart = startBox.checked
                    c.isCirculateCut = true
                    c.saveSetup()
                    dialog.closeWindow()
                    if (startBox.checked)
                        c.begineCut()
                }
            }
            KButton {
                objectName: "cancel"
                text: "取消"
                onClicked: dialog.closeWindow()
            }
        }
    }
}
