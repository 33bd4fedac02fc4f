import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// "选中组号": 14 x 14 buttons numbered 1 to 196; each adds its group to the selection.
KWindow {
    id: dialog
    objectName: "selectMarkGroupDialog"
    titleText: "选中组号"
    width: 14 * 42 + 40
    height: 14 * 32 + 70

    readonly property int side: 14

    GridLayout {
        objectName: "groupButtons"
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 40
        columns: dialog.side
        rowSpacing: 2
        columnSpacing: 2
        enabled: typeof cutter !== "undefined" && cutter.isRunning !== true
        Repeater {
            model: dialog.side * dialog.side
            Button {
                objectName: "group:" + (index + 1)
                implicitWidth: 40
                implicitHeight: 30
                text: String(index + 1)
                onClicked: actionDispatch.selectMarkGroup(index + 1)
            }
        }
    }
}
