import QtQuick 2.15
import QtQuick.Controls 2.15

// The IPG laser's enable choices: a page of explanations without live controls.
KWindow {
    id: dialog
    objectName: "laserEnalbeStateDialog"
    width: 420
    height: 220
    titleText: "IPG激光器状态使能选择"

    Label {
        anchors.centerIn: parent
        width: parent.width - 60
        wrapMode: Text.Wrap
        text: "激光器的各项使能请在“IPG激光器”状态窗口中切换；激光使能打开时，模式类开关不可更改。"
    }
}
