import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The general inputs and outputs of card 1 as the main motion manager polls
// them, labelled for this machine; a click on an output lamp switches that
// output. The customer with two cards sees card 2's words below.
KWindow {
    id: dialog
    objectName: "statusIODialog"
    width: 800
    height: secondCard ? 850 : 470
    title: titleText
    titleText: "通用IO状态"

    readonly property var motion: typeof motionManager !== "undefined" ? motionManager : null
    readonly property var second: typeof secondMotionManager !== "undefined" ? secondMotionManager : null
    readonly property var texts: typeof motionDialogs !== "undefined" ? motionDialogs : null
    readonly property bool secondCard: texts !== null && texts.secondCard === true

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
            wordName: "inputState"
            labels: dialog.texts !== null ? dialog.texts.inputLabels : []
        }
        KIoSection {
            objectName: "output"
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: "输出"
            source: dialog.motion
            wordName: "outputState"
            invertName: "invertOutputPin"
            labels: dialog.texts !== null ? dialog.texts.outputLabels : []
        }
        KIoSection {
            objectName: "card2Input"
            visible: dialog.secondCard
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: "卡2输入"
            source: dialog.second
            wordName: "otherAxis_inputState"
        }
        KIoSection {
            objectName: "card2Output"
            visible: dialog.secondCard
            Layout.fillWidth: true
            Layout.fillHeight: true
            title: "卡2输出"
            source: dialog.second
            wordName: "otherAxis_outputState"
            invertName: "second_invertOutputPin"
        }
    }
}
