import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// "曲线平滑参数": the flattening accuracy of curve smoothing, and the button
// that turns the selected shapes into smooth curves. Usable only while no job
// runs and above operator level 0.
KWindow {
    id: dialog
    width: 320
    height: 150
    titleText: "曲线平滑参数"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 40
        enabled: dialog.drawingEditable

        KTextEdit {
            id: accuracyEdit
            objectName: "accuracyEdit"
            Layout.fillWidth: true
            caption: "曲线平滑精度"
            unit: "mm"
            minValue: 0
            maxValue: 900000
            text: cutter.splittingAccuracy !== undefined ? cutter.splittingAccuracy : ""
            onAccepted: cutter.splittingAccuracy = Number(text)
        }
        KButton {
            Layout.alignment: Qt.AlignRight
            text: "应用"
            onClicked: {
                cutter.splittingAccuracy = Number(accuracyEdit.text)
                addNewFunction.splineSmoothing()
            }
        }
    }
}
