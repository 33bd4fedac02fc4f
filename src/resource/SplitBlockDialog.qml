import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The galvo settings, opened from the process parameters: the galvo's offset,
// the blocks shown in the drawing and the import of the galvo's calibration
// data, which the card keeps as its correction table. The values are copies
// of the page "layerSetting", loaded when the dialog opens; "保存" saves that
// whole page.
KWindow {
    id: dialog
    objectName: "splitBlockDialog"
    width: content.implicitWidth + 48
    height: content.implicitHeight + 70
    titleText: "振镜参数设置"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property bool idle: !(job !== null && job.isRunning === true) && !(table !== null && table.isRunning === true)
    readonly property bool editable: idle && job !== null && job.userPermission > 0

    onOpenWindow: if (facade !== null) facade.openWindowLoadSetUp("layerSetting")

    KAvailability {
        id: avail
    }

    ColumnLayout {
        id: content
        x: 24
        y: 40
        spacing: 10
        enabled: dialog.editable

        KGroupBox {
            title: "高级参数"
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 4
                KPositionField { label: "振镜X向偏移"; labelWidth: 100; name: "galvanometerOffsetXT"; unit: "mm" }
                KPositionField { label: "振镜Y向偏移"; labelWidth: 100; name: "galvanometerOffsetYT"; unit: "mm" }
                KCopyCheckBox { text: "显示切割分块框"; name: "displayCutRangeT" }
                KCopyCheckBox { text: "显示裂片分块框"; name: "s_displayLaserRangeT" }
            }
        }
        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 12
            KButton {
                objectName: "importCorTable"
                text: "导入校准数据表"
                // The table goes to the card: not while the machine is busy.
                enabled: !!dialog.job && dialog.job.userPermission > 0 && avail.machineFree
                onClicked: dialog.job.downLoadMirrorPa()
            }
            KButton {
                objectName: "saveButton"
                text: "保存"
                enabled: dialog.facade !== null && (avail.machineFree || !avail.inputSwitchesEdited)
                onClicked: dialog.facade.saveSetUp("layerSetting")
            }
        }
    }
}
