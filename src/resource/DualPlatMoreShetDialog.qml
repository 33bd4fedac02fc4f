import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The marking position of each table: X on motor 3, Y on the table's motor,
// in the page "dualPlatforms", loaded when the dialog opens.
KWindow {
    id: dialog
    objectName: "dualPlatMoreShetDialog"
    width: content.implicitWidth + 40
    height: content.implicitHeight + 70
    titleText: "双平台参数设置"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property bool tableRunning: table !== null && table.isRunning === true
    readonly property bool idle: !tableRunning && !(job !== null && job.isRunning === true)

    onOpenWindow: if (facade !== null) facade.openWindowLoadSetUp("dualPlatforms")

    ColumnLayout {
        id: content
        x: 20
        y: 40
        spacing: 8

        RowLayout {
            spacing: 12
            Repeater {
                model: [1, 2]
                KGroupBox {
                    title: "平台" + modelData
                    ColumnLayout {
                        KPositionField {
                            label: "打孔位X"; name: "plat" + modelData + "_punchP_xT"; motor: 3; idle: dialog.idle
                        }
                        KPositionField {
                            label: "打孔位Y"; name: "plat" + modelData + "_punchP_yT"; idle: dialog.idle
                            motor: modelData === 1 ? 2 : 4
                        }
                    }
                }
            }
        }
        KButton {
            objectName: "saveButton"
            Layout.alignment: Qt.AlignRight
            text: "保存"
            // The page is saved only while neither a job nor the automation runs.
            enabled: dialog.machineIdle && dialog.facade !== null
            onClicked: dialog.facade.saveSetUp("dualPlatforms")
        }
    }
}
