import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Nearest ordering: the bow mode and its clusters per row, then the ordering
// of every entity by group and nearest neighbour.
KWindow {
    id: dialog
    objectName: "nearSortDialog"
    width: 360
    height: 200
    titleText: "局部最近"

    property var jobController: typeof cutter !== "undefined" ? cutter : null
    property var dispatch: typeof actionDispatch !== "undefined" ? actionDispatch : null

    onOpenWindow: {
        if (!jobController)
            return
        bowBox.checked = jobController.useBowType === true
        columnField.text = String(jobController.oneLineNumber !== undefined ? jobController.oneLineNumber : 3)
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12

        KCheckBox {
            id: bowBox
            objectName: "useBowType"
            text: "使用弓形"
        }
        KTextEdit {
            id: columnField
            objectName: "oneLineNumber"
            Layout.fillWidth: true
            caption: "列数"
            enabled: bowBox.checked
            minValue: 0
            maxValue: 900000
            text: "3"
        }
        KButton {
            objectName: "apply"
            enabled: dialog.drawingEditable
            Layout.alignment: Qt.AlignHCenter
            text: "应用"
            onClicked: {
                if (dialog.jobController) {
                    dialog.jobController.useBowType = bowBox.checked
                    var n = Math.round(Number(columnField.text))
                    if (bowBox.checked && !isNaN(n) && n >= 0 && n <= 900000)
                        dialog.jobController.oneLineNumber = n
                }
                if (dialog.dispatch)
                    dialog.dispatch.sortNearest()
                dialog.closeWindow()
            }
        }
    }
}
