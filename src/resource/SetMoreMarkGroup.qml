import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// "视觉分组": the selection joins the group number entered, 1 to 196.
KWindow {
    id: dialog
    objectName: "setMoreMarkGroup"
    width: 380
    height: 190
    titleText: "视觉分组"

    property var feature: typeof addNewFunction !== "undefined" ? addNewFunction : null

    onOpenWindow: if (feature) groupField.text = String(feature.initmoreGroupN)

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        anchors.topMargin: 44
        spacing: 12
        RowLayout {
            spacing: 8
            Label { text: "指定分组序号" }
            TextField {
                id: groupField
                objectName: "groupNumber"
                Layout.preferredWidth: 150
                placeholderText: "请输入1-196范围内的数值"
                validator: IntValidator { bottom: 1; top: 196 }
                selectByMouse: true
                onTextEdited: if (dialog.feature && acceptableInput)
                                  dialog.feature.initmoreGroupN = Number(text)
            }
            Label {
                text: "(1-196)"
                color: "red"
            }
        }
        KButton {
            objectName: "confirm"
            Layout.alignment: Qt.AlignHCenter
            text: "确定"
            enabled: dialog.drawingEditable && !!dialog.feature && groupField.acceptableInput
            onClicked: {
                dialog.feature.initmoreGroupN = Number(groupField.text)
                dialog.feature.setMoreMarkGroup()
                groupField.text = String(dialog.feature.initmoreGroupN)
                dialog.closeWindow()
            }
        }
    }
}
