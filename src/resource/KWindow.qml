import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Window 2.15

// The base of every dialog: a frameless window, hidden until opened, centred on
// the main window; a right click closes it and a left drag moves it, keeping
// at least 50 pixels on the screen.
Window {
    id: kWindow
    flags: Qt.FramelessWindowHint | Qt.Window
    visible: false
    width: 400
    height: 300

    property string titleText: ""
    // Neither a job nor the exchange table's automation runs.
    readonly property bool machineIdle: !(typeof cutter !== "undefined" && cutter.isRunning === true)
                                        && !(typeof dualPlatform !== "undefined" && dualPlatform.isRunning === true)
    // The drawing may be edited now (the editor's one rule): the dialogs'
    // controls that edit it follow this.
    readonly property bool drawingEditable: typeof actionDispatch !== "undefined" && actionDispatch.drawingEditable === true
    readonly property int keepOnScreen: 50 // pixels
    signal openWindow()
    signal closeWindow()

    onOpenWindow: {
        if (transientParent) {
            x = transientParent.x + (transientParent.width - width) / 2
            y = transientParent.y + (transientParent.height - height) / 2
        }
        show()
        requestActivate()
    }
    onCloseWindow: close()

    Rectangle {
        anchors.fill: parent
        color: "#f4f4f4"
        border.color: "#9aa2b1"
    }

    MouseArea {
        property point pressPoint
        anchors.fill: parent
        acceptedButtons: Qt.LeftButton | Qt.RightButton
        onPressed: function (mouse) {
            if (mouse.button === Qt.RightButton)
                kWindow.closeWindow()
            else
                pressPoint = Qt.point(mouse.x, mouse.y)
        }
        onPositionChanged: function (mouse) {
            var nx = kWindow.x + mouse.x - pressPoint.x
            var ny = kWindow.y + mouse.y - pressPoint.y
            var s = kWindow.screen
            // One limit per move, in this order: bottom, top, right, left.
            if (ny > s.desktopAvailableHeight - kWindow.keepOnScreen)
                ny = s.desktopAvailableHeight - kWindow.keepOnScreen
            else if (ny + kWindow.height < kWindow.keepOnScreen)
                ny = kWindow.keepOnScreen - kWindow.height
            else if (nx > s.desktopAvailableWidth - kWindow.keepOnScreen)
                nx = s.desktopAvailableWidth - kWindow.keepOnScreen
            else if (nx + kWindow.width < kWindow.keepOnScreen)
                nx = kWindow.keepOnScreen - kWindow.width
            kWindow.x = nx
            kWindow.y = ny
        }
    }

    Label {
        anchors.top: parent.top
        anchors.topMargin: 6
        anchors.horizontalCenter: parent.horizontalCenter
        text: kWindow.titleText
        font.pointSize: 12
    }

    Button {
        anchors.top: parent.top
        anchors.right: parent.right
        width: 30
        height: 30
        flat: true
        text: "X"
        onClicked: kWindow.closeWindow()
    }
}
