import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// "停靠": puts a reference point of the drawing's box on the machine's
// current position, which becomes the relative zero. No control opens it.
KWindow {
    id: dialog
    objectName: "craftDockedDialog"
    width: 300
    height: 260
    titleText: "停靠"

    property var dispatch: typeof actionDispatch !== "undefined" ? actionDispatch : null
    property var settings: typeof userSetting !== "undefined" ? userSetting : null
    property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    // The zero and the drawing's place wait for a job, an identification, a
    // travel and the automation; the entry refuses them then too.
    readonly property bool zeroFree: facade !== null
                                     && !(typeof cutter !== "undefined" && cutter.tableSwitchBusy !== "")
    readonly property var names: ["左上", "上", "右上", "左", "中", "右", "左下", "下", "右下"]
    // 0 none, 1 .. 9 the reference points from the top left, row by row.
    property int dockedType: 1

    onOpenWindow: dockedType = settings ? settings.dockedType : 1

    ButtonGroup { id: group }
    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 36
        enabled: dialog.machineIdle
        RadioButton {
            objectName: "docked:0"
            text: "不使用相对停靠点"
            ButtonGroup.group: group
            checked: dialog.dockedType === 0
            onClicked: dialog.dockedType = 0
        }
        GridLayout {
            objectName: "referencePoints"
            columns: 3
            Repeater {
                model: dialog.names
                RadioButton {
                    objectName: "docked:" + (index + 1)
                    text: modelData
                    ButtonGroup.group: group
                    checked: dialog.dockedType === index + 1
                    onClicked: dialog.dockedType = index + 1
                }
            }
        }
        KButton {
            objectName: "confirm"
            Layout.alignment: Qt.AlignRight
            text: "确定"
            enabled: dialog.zeroFree
            onClicked: {
                if (dialog.dockedType === 0) {
                    if (dialog.settings)
                        dialog.settings.dockedType = 0
                } else {
                    dialog.facade.runJobSetting("停靠", [dialog.dockedType])
                }
                dialog.closeWindow()
            }
        }
    }
}
