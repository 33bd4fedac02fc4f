import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// "曲线修复": the repair spacing, marking the selection for repair ("修复") or
// unmarking it ("取消"), and replacing the selected shapes by their repaired
// curves ("替换") after a confirmation. Usable only while no job runs and
// above operator level 0.
KWindow {
    id: dialog
    objectName: "splineRepairDialog"
    width: 360
    height: 180
    titleText: "曲线修复"

    property var jobController: typeof cutter !== "undefined" ? cutter : null
    property var dispatch: typeof actionDispatch !== "undefined" ? actionDispatch : null
    readonly property string replaceQuestion: "将修复后的图形替换为原来的图形，是否替换，请谨慎选择"

    onOpenWindow: if (jobController) toleranceEdit.text = String(jobController.splitRepairTol)

    function fixed(isAdd) {
        if (dispatch)
            dispatch.fixedSelected(true, isAdd)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 40
        enabled: dialog.jobController !== null && dialog.drawingEditable

        KTextEdit {
            id: toleranceEdit
            objectName: "splitRepairTol"
            Layout.fillWidth: true
            caption: "修复精度"
            unit: "mm"
            minValue: 0.001
            maxValue: 1000
            text: "0.01"
            onAccepted: if (dialog.jobController) dialog.jobController.splitRepairTol = Number(text)
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            KButton { objectName: "cancel"; text: "取消"; onClicked: dialog.fixed(false) }
            KButton { objectName: "repair"; text: "修复"; onClicked: dialog.fixed(true) }
            KButton { objectName: "replace"; text: "替换"; onClicked: confirm.open() }
        }
    }

    Popup {
        id: confirm
        objectName: "replaceConfirm"
        anchors.centerIn: parent
        width: parent.width - 20
        modal: true
        ColumnLayout {
            anchors.fill: parent
            spacing: 8
            Label {
                Layout.fillWidth: true
                wrapMode: Text.Wrap
                text: dialog.replaceQuestion
            }
            RowLayout {
                Layout.alignment: Qt.AlignHCenter
                KButton {
                    objectName: "replaceYes"
                    text: "是"
                    enabled: dialog.drawingEditable
                    onClicked: {
                        confirm.close()
                        if (dialog.dispatch)
                            dialog.dispatch.replaceEnts()
                    }
                }
                KButton { objectName: "replaceNo"; text: "否"; onClicked: confirm.close() }
            }
        }
    }
}
