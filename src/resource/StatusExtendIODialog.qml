import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The low extended inputs and outputs of card 1 as the main motion manager
// polls them; a click on an output lamp switches that output.
KWindow {
    id: dialog
    objectName: "statusExtendIODialog"
    width: 800
    height: 600
    title: titleText
    titleText: "扩展IO状态"

    readonly property var motion: typeof motionManager !== "undefined" ? motionManager : null
    readonly property var texts: typeof motionDialogs !== "undefined" ? motionDialogs : null

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 40
        spacing: 8

        KIoSection {
            objectName: "input"
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: "输入"
            source: dialog.motion
            wordName: "exInputState"
            labels: dialog.texts !== null ? dialog.texts.exInputLabels : []
        }
        KIoSection {
            objectName: "output"
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: "输出"
            source: dialog.motion
            wordName: "exOutputState"
            invertName: "invertExOutputPin"
            labels: dialog.texts !== null ? dialog.texts.exOutputLabels : []
        }
    }
}
