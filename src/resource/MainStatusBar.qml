import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Counts of the drawing, the mouse position in the drawing and the machine position.
Rectangle {
    id: statusBar
    color: "#e8e8e8"

    function round(d) {
        return Math.round(d * 1000) / 1000
    }
    function number(v) {
        return typeof v === "number" ? v : 0
    }
    readonly property bool hasMotion: typeof motionManager !== "undefined"
    readonly property bool dualTable: machineSetting.useDoublePlat === true
    readonly property var view: typeof drawingView !== "undefined" ? drawingView : null
    // The main view writes it as the mouse moves over the drawing.
    readonly property var mouse: typeof actionDispatch !== "undefined" ? actionDispatch.worldMousePosition : Qt.point(0, 0)
    function axis(i) {
        return hasMotion && motionManager.axisPos !== undefined ? number(motionManager.axisPos[i]) : 0
    }

    RowLayout {
        anchors.right: parent.right
        anchors.verticalCenter: parent.verticalCenter
        anchors.rightMargin: 10
        spacing: 12

        Label { text: "总数 " + statusBar.number(view ? view.entitiesCount : 0) }
        Label { text: "已选 " + statusBar.number(view ? view.selectedCount : 0) }
        Label { text: statusBar.round(statusBar.mouse.x) + " , " + statusBar.round(statusBar.mouse.y) }
        Label { text: "X:" + statusBar.number(statusBar.hasMotion ? motionManager.currentX : 0).toFixed(4) }
        Label {
            text: "Y:" + (statusBar.dualTable ? statusBar.axis(2)
                                              : statusBar.number(statusBar.hasMotion ? motionManager.currentY : 0)).toFixed(4)
        }
        Label {
            visible: statusBar.dualTable
            text: "Y2:" + statusBar.axis(4).toFixed(4)
        }
        Label { text: "Z:" + statusBar.number(statusBar.hasMotion ? motionManager.currentZ : 0).toFixed(4) }
        ComboBox {
            objectName: "travelChoice"
            implicitWidth: 180
            implicitHeight: 26
            model: ["程序坐标移动长度计算"]
            onActivated: {
                var window = ApplicationWindow.window
                if (window && typeof window.openDialog === "function")
                    window.openDialog("AxsiOrientationDialog.qml")
            }
        }
    }
}
