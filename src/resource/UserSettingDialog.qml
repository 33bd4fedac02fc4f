import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The machine's fitted options: the dual exchange table and splitting. The
// boxes write the machine settings at once; their file is written at exit,
// so the dialog has no save button.
KWindow {
    id: dialog
    objectName: "userSettingDialog"
    width: 320
    height: 170
    titleText: "设备参数"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var machine: typeof machineSetting !== "undefined" ? machineSetting : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property bool idle: !(job !== null && job.isRunning === true) && !(table !== null && table.isRunning === true)
    readonly property bool editable: idle && job !== null && job.userPermission > 0

    onOpenWindow: if (facade !== null) facade.openWindowLoadSetUp("machineSetting")

    KGroupBox {
        x: 20
        y: 40
        width: dialog.width - 40
        title: "设备选配"
        enabled: dialog.editable
        ColumnLayout {
            spacing: 4
            KCheckBox {
                objectName: "useDoublePlat"
                text: "双平台"
                checked: dialog.machine !== null && dialog.machine.useDoublePlat === true
                onToggled: dialog.machine.useDoublePlat = checked
            }
            KCheckBox {
                objectName: "existCracks"
                text: "裂片"
                checked: dialog.machine !== null && dialog.machine.existCracks === true
                onToggled: dialog.machine.existCracks = checked
            }
        }
    }
}
