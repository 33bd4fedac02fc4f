import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Closes the selected polylines whose ends lie closer than the tolerance.
KWindow {
    id: dialog
    objectName: "closeLineDialog"
    width: 360
    height: 180
    titleText: "闭合非闭合的图形"

    property var jobController: typeof cutter !== "undefined" ? cutter : null
    property var dispatch: typeof actionDispatch !== "undefined" ? actionDispatch : null

    onOpenWindow: if (jobController) tolerance.text = String(jobController.closeLineTol)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        Label { text: dialog.titleText; font.bold: true }
        KTextEdit {
            id: tolerance
            objectName: "closeLineTol"
            Layout.fillWidth: true
            caption: "闭合精度"
            unit: "mm"
            minValue: 0
            maxValue: 1000
            text: "0.05"
        }
        KButton {
            objectName: "apply"
            enabled: dialog.drawingEditable
            Layout.alignment: Qt.AlignHCenter
            text: "应用"
            onClicked: {
                var v = Number(tolerance.text)
                if (dialog.jobController && !isNaN(v) && v >= 0 && v <= 1000)
                    dialog.jobController.closeLineTol = v
                if (dialog.dispatch)
                    dialog.dispatch.handleCloseLine()
                dialog.closeWindow()
            }
        }
    }
}
