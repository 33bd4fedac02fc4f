import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The support-point check: the head visits the point entities of the drawing
// one by one, less the offsets; "下一个" and "上一个" step while it runs.
KWindow {
    id: dialog
    objectName: "checkSupportPointDialog"
    width: 520
    height: 250
    titleText: "支撑点偏移设置"

    property var jobController: typeof cutter !== "undefined" ? cutter : null
    KAvailability {
        id: avail
    }
    // The check runs: the steps and the stop are offered.
    readonly property bool checking: jobController !== null && jobController.isRunning === true
                                     && jobController.cuttingMode === "checkPointtModel"

    onOpenWindow: {
        if (!jobController)
            return
        offsetXField.text = String(jobController.supportOffsetX)
        offsetYField.text = String(jobController.supportOffsetY)
    }

    function numberOf(field) {
        var v = Number(field.text)
        if (field.text === "" || isNaN(v) || v < field.minValue || v > field.maxValue)
            return null
        return v
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        KTextEdit {
            id: offsetXField
            objectName: "supportOffsetX"
            Layout.fillWidth: true
            caption: "X偏移"
            unit: "mm"
            minValue: -900000
            maxValue: 900000
            text: "0"
        }
        KTextEdit {
            id: offsetYField
            objectName: "supportOffsetY"
            Layout.fillWidth: true
            caption: "Y偏移"
            unit: "mm"
            minValue: -900000
            maxValue: 900000
            text: "0"
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            KButton {
                objectName: "start"
                text: "开始"
                enabled: avail.machineFree && avail.can("job", "checkPoint")
                onClicked: {
                    var c = dialog.jobController
                    var x = dialog.numberOf(offsetXField)
                    var y = dialog.numberOf(offsetYField)
                    if (!c)
                        return
                    if (x === null || y === null) {
                        console.info("偏移须为有效数值")
                        return
                    }
                    c.supportOffsetX = x
                    c.supportOffsetY = y
                    c.saveSetup()
                    c.checkPoint()
                }
            }
            KButton {
                objectName: "previous"
                text: "上一个"
                enabled: dialog.checking
                onClicked: dialog.jobController.previousPoint = true
            }
            KButton {
                objectName: "next"
                text: "下一个"
                enabled: dialog.checking
                onClicked: dialog.jobController.nextPoit = true
            }
            KButton {
                objectName: "stop"
                text: "停止"
                enabled: dialog.checking
                onClicked: dialog.jobController.stop()
            }
            KButton {
                objectName: "close"
                text: "关闭"
                onClicked: dialog.closeWindow()
            }
        }
    }
}
