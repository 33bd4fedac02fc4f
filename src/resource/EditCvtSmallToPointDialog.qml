import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Asks before the selected shapes are replaced by points at their centres.
KWindow {
    id: dialog
    objectName: "editCvtSmallToPointDialog"
    width: 360
    height: 160
    titleText: "转换为点"

    property var dispatch: typeof actionDispatch !== "undefined" ? actionDispatch : null

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 16
        Label {
            objectName: "question"
            Layout.fillWidth: true
            wrapMode: Text.Wrap
            text: "要把选中的图形转换为点吗？"
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            KButton {
                objectName: "ok"
                enabled: dialog.drawingEditable
                text: "确定"
                onClicked: {
                    dialog.closeWindow()
                    if (dialog.dispatch)
                        dialog.dispatch.convert2PointSelected()
                }
            }
            KButton {
                objectName: "cancel"
                text: "取消"
                onClicked: dialog.closeWindow()
            }
        }
    }
}
