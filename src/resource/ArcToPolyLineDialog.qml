import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Replaces the selected arcs by lines along their chords at the tolerance.
KWindow {
    id: dialog
    objectName: "arcToPolyLineDialog"
    width: 360
    height: 180
    titleText: "圆弧转为多段线"

    property var jobController: typeof cutter !== "undefined" ? cutter : null
    property var dispatch: typeof actionDispatch !== "undefined" ? actionDispatch : null

    onOpenWindow: if (jobController) accuracy.text = String(jobController.accuracy)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        Label { text: dialog.titleText; font.bold: true }
        KTextEdit {
            id: accuracy
            objectName: "accuracy"
            Layout.fillWidth: true
            caption: "精度"
            unit: "mm"
            // A chord tolerance of 0 would ask for endless chords.
            minValue: 0.0001
            maxValue: 1000
            text: "0.01"
        }
        KButton {
            objectName: "apply"
            enabled: dialog.drawingEditable
            Layout.alignment: Qt.AlignHCenter
            text: "应用"
            onClicked: {
                var v = Number(accuracy.text)
                if (dialog.jobController && !isNaN(v) && v >= 0.0001 && v <= 1000)
                    dialog.jobController.accuracy = v
                if (dialog.dispatch)
                    dialog.dispatch.handleArcToPolyLine()
                dialog.closeWindow()
            }
        }
    }
}
