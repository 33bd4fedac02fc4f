import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The travel display: how far the machine has moved since the reference
// point, per axis and in the XY plane. "清零" takes the current position as
// the new reference (for a user with permission).
KWindow {
    id: dialog
    objectName: "axsiOrientationDialog"
    width: 320
    height: 230
    titleText: "程序坐标移动长度"

    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var motion: typeof motionManager !== "undefined" ? motionManager : null
    function value(object, name) {
        return object && typeof object[name] === "number" ? object[name] : 0
    }
    readonly property real dx: value(motion, "currentX") - value(job, "orientationX")
    readonly property real dy: value(motion, "currentY") - value(job, "orientationY")
    readonly property real dz: value(motion, "currentZ") - value(job, "orientationZ")

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 24
        spacing: 8
        Label { text: dialog.titleText; font.bold: true }
        Label { objectName: "travelX"; text: "X: " + dialog.dx.toFixed(3) + " mm" }
        Label { objectName: "travelY"; text: "Y: " + dialog.dy.toFixed(3) + " mm" }
        Label { objectName: "travelZ"; text: "Z: " + dialog.dz.toFixed(3) + " mm" }
        Label {
            objectName: "travelXY"
            text: "XY: " + Math.sqrt(dialog.dx * dialog.dx + dialog.dy * dialog.dy).toFixed(3) + " mm"
        }
        KButton {
            objectName: "clearTravel"
            Layout.alignment: Qt.AlignHCenter
            text: "清零"
            enabled: !!dialog.job && dialog.job.userPermission > 0
            onClicked: {
                dialog.job.orientationX = dialog.value(dialog.motion, "currentX")
                dialog.job.orientationY = dialog.value(dialog.motion, "currentY")
                dialog.job.orientationZ = 0
            }
        }
    }
}
