import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Checks the positioning: the camera goes over the selected cut entities one
// by one, at each entity's start point or at the centre of its box.
KWindow {
    id: dialog
    objectName: "positioningDetectionDialog"
    width: 420
    height: 170
    titleText: "定位结果检测"

    KAvailability {
        id: avail
    }
    // The moves need the machine free and something to go to; a step after a
    // step goes while the last one still travels ("移动中").
    readonly property bool canMove: avail.freeFor("移动") && avail.selection && avail.can("feature", "moveToSelectEnt")

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        anchors.topMargin: 40
        spacing: 12

        RowLayout {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: [
                    { text: "第一个图形", flag: 1 },
                    { text: "上一个图形", flag: 2 },
                    { text: "下一个图形", flag: 3 }
                ]
                KButton {
                    objectName: "cmd:" + modelData.text
                    Layout.fillWidth: true
                    text: modelData.text
                    enabled: dialog.canMove
                    onClicked: avail.feature.moveToSelectEnt(modelData.flag)
                }
            }
        }
        KCheckBox {
            objectName: "moveToArcCenterT"
            text: "移到圆中心"
            enabled: avail.has("feature", "moveToArcCenterT")
            checked: avail.has("feature", "moveToArcCenterT") && avail.feature.moveToArcCenterT === true
            onToggled: avail.feature.moveToArcCenterT = checked
        }
    }
}
