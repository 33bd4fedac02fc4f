import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Which general inputs of card 1 are inverted before use, one box per input
// under the machine's input labels. A box takes effect at the next poll;
// "保存" writes the job controller's settings file.
KWindow {
    id: dialog
    objectName: "generalIoNegativeDialog"
    width: 560
    height: 330
    titleText: "通用IO取反"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var texts: typeof motionDialogs !== "undefined" ? motionDialogs : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property bool idle: !(job !== null && job.isRunning === true) && !(table !== null && table.isRunning === true)
    readonly property bool editable: idle && job !== null && job.userPermission > 0
    // The emergency stop and the doors are inputs too: no inversion while the machine is busy.
    readonly property bool machineFree: job !== null && job.machineBusy === ""
    readonly property var negation: job !== null && job.generalIoNegation !== undefined ? job.generalIoNegation : []
    readonly property var labels: texts !== null && texts.inputLabels !== undefined ? texts.inputLabels : []

    function label(i) {
        return i < labels.length && labels[i] !== "" ? labels[i] : "输入" + i
    }

    ColumnLayout {
        id: content
        x: 20
        y: 40
        width: dialog.width - 40
        spacing: 10
        enabled: dialog.editable && dialog.machineFree

        KGroupBox {
            title: "勾选则取反"
            Layout.fillWidth: true
            GridLayout {
                columns: 4
                columnSpacing: 12
                rowSpacing: 2
                Repeater {
                    model: 16
                    delegate: KCheckBox {
                        objectName: "negate:" + index
                        text: index + " " + dialog.label(index)
                        checked: index < dialog.negation.length && dialog.negation[index] === true
                        onToggled: {
                            dialog.job.setInputNegation(index, checked)
                            checked = Qt.binding(function () {
                                return index < dialog.negation.length && dialog.negation[index] === true
                            })
                        }
                    }
                }
            }
        }
        KButton {
            objectName: "saveButton"
            Layout.alignment: Qt.AlignRight
            text: "保存"
            onClicked: dialog.facade.saveSetUp("userStting")
        }
    }
}
