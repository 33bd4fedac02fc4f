import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// "批量修改": the craft of the one selected shape carried over to every other
// shape of the same kind and size. Each box sets one bit of the function code;
// "应用" runs the operations of the set bits as one undo step. Size, clockwise
// and counter-clockwise have no operation yet. Usable only while the
// drawing may be edited.
KWindow {
    id: dialog
    width: 450
    height: 350
    titleText: "批量修改"

    property int functionCode: 0
    readonly property var functions: ["起点", "引线", "补偿", "阴切", "阳切", "反向", "尺寸", "顺时针", "逆时针"]

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 40
        spacing: 12
        enabled: dialog.drawingEditable

        Label {
            Layout.fillWidth: true
            text: "选中一个已修改的图形，并将修改应用到其他图形上"
            wrapMode: Text.WordWrap
        }
        KGroupBox {
            Layout.fillWidth: true
            title: "选择需要修改功能"
            GridLayout {
                anchors.fill: parent
                columns: 3
                Repeater {
                    model: dialog.functions
                    KCheckBox {
                        objectName: "function:" + index
                        text: modelData
                        Layout.fillWidth: true
                        onToggled: dialog.functionCode = addNewFunction.displacement(dialog.functionCode, index, checked)
                    }
                }
            }
        }
        Item { Layout.fillHeight: true }
        KButton {
            objectName: "apply"
            Layout.alignment: Qt.AlignRight
            text: "应用"
            onClicked: addNewFunction.batchModification(dialog.functionCode)
        }
    }
}
