import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The auxiliary axis: its homing (running while backZeroStatus is set; the
// button stops it) and its jog steps of otherHandleStepValue.
KWindow {
    id: dialog
    objectName: "otherAxsiContryDialog"
    width: 340
    height: 200
    titleText: "通用轴调试"

    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property bool homing: !!job && job.backZeroStatus === true
    // Jogs and the homing start only while the job controller's interlock has
    // the machine free; "停止回零" ends the homing and is never held back.
    readonly property bool machineFree: !!job && job.machineBusy === ""
    readonly property int axis: job && typeof job.otherAxsiNumb === "number" ? job.otherAxsiNumb : 4
    readonly property real step: job && typeof job.otherHandleStepValue === "number" ? job.otherHandleStepValue : 0

    function jog(sign) {
        if (dialog.job)
            dialog.job.jogHandleStep(sign * dialog.step, dialog.job.otherJogReverse === true ? -1 : 1, dialog.axis)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 10
        Label { text: dialog.titleText + "（" + dialog.axis + "轴）"; font.bold: true }
        RowLayout {
            spacing: 8
            KButton {
                objectName: "otherJogMinus"
                text: "-"
                enabled: !dialog.homing && dialog.machineFree
                onClicked: dialog.jog(-1)
            }
            Label { text: "步长 " + dialog.step.toFixed(3) + " mm" }
            KButton {
                objectName: "otherJogPlus"
                text: "+"
                enabled: !dialog.homing && dialog.machineFree
                onClicked: dialog.jog(1)
            }
        }
        KButton {
            objectName: "otherHome"
            Layout.alignment: Qt.AlignHCenter
            text: dialog.homing ? "停止回零" : "回零"
            enabled: dialog.homing || dialog.machineFree
            onClicked: {
                // The job controller sets backZeroStatus once it accepts the homing.
                if (dialog.homing)
                    dialog.job.backZeroStatus = false
                else
                    dialog.job.otherAxsiSearchHome()
            }
        }
    }
}
