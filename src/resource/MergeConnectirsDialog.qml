import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// "合并相连线": joins the selected pieces whose ends meet closer than the
// joining tolerance of the user settings. Usable only while the drawing may
// be edited.
KWindow {
    id: dialog
    width: 320
    height: 150
    titleText: "合并相连线"

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 40
        enabled: dialog.drawingEditable

        KTextEdit {
            id: toleranceEdit
            objectName: "toleranceEdit"
            Layout.fillWidth: true
            caption: "合并精度"
            unit: "mm"
            minValue: 0
            maxValue: 900000
            text: userSetting.joinTol
            onAccepted: userSetting.joinTol = Number(text)
        }
        KButton {
            Layout.alignment: Qt.AlignRight
            text: "应用"
            onClicked: {
                userSetting.joinTol = Number(toleranceEdit.text)
                addNewFunction.connectSplineLine(userSetting.joinTol)
            }
        }
    }
}
