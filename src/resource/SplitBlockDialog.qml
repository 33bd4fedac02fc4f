import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The galvo settings. So far it offers the import of the galvo's calibration
// data, which the card keeps as its correction table (for a user with
// permission); the block settings come with the settings pages.
KWindow {
    id: dialog
    objectName: "splitBlockDialog"
    width: 320
    height: 150
    titleText: "振镜参数设置"

    readonly property var job: typeof cutter !== "undefined" ? cutter : null

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 12
        Label { text: dialog.titleText; font.bold: true }
        KButton {
            objectName: "importCorTable"
            Layout.alignment: Qt.AlignHCenter
            text: "导入校准数据表"
            enabled: !!dialog.job && dialog.job.userPermission > 0
            onClicked: dialog.job.downLoadMirrorPa()
        }
    }
}
