import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The layer and machine panel.
Rectangle {
    id: panel
    color: "#eef0f5"

    readonly property bool hasCutter: typeof cutter !== "undefined" && cutter !== null
    readonly property bool running: hasCutter && cutter.isRunning === true
    readonly property bool paused: hasCutter && cutter.isPaused === true
    readonly property bool tableRunning: typeof dualPlatform !== "undefined" && dualPlatform.isRunning === true
    // No mark positioning holds the camera.
    readonly property bool visionIdle: typeof visionView === "undefined" || visionView.isAutoMarkLoc !== true

    function call(name) {
        if (hasCutter && typeof cutter[name] === "function")
            cutter[name]()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 6
        spacing: 6

        Item { Layout.fillHeight: true }

        GroupBox {
            title: "加工控制"
            Layout.fillWidth: true

            GridLayout {
                anchors.fill: parent
                columns: 3
                rowSpacing: 4
                columnSpacing: 4

                KButton {
                    objectName: "startButton"
                    Layout.fillWidth: true
                    text: panel.paused ? "继续" : "开始"
                    enabled: panel.paused || (!panel.running && !panel.tableRunning)
                    onClicked: panel.paused ? panel.call("resume") : panel.call("begineCut")
                }
                KButton {
                    objectName: "pauseButton"
                    Layout.fillWidth: true
                    text: "暂停"
                    enabled: panel.running && !panel.paused && panel.hasCutter && cutter.cuttingMode !== "runBorder"
                    onClicked: panel.call("pause")
                }
                KButton {
                    objectName: "stopButton"
                    Layout.fillWidth: true
                    text: "停止"
                    onClicked: panel.call("stop")
                }
                KButton {
                    objectName: "dryRunButton"
                    Layout.fillWidth: true
                    text: "空走"
                    enabled: panel.visionIdle
                    onClicked: panel.call("runTrack")
                }
                KButton {
                    objectName: "borderButton"
                    Layout.fillWidth: true
                    text: "走边框"
                    enabled: panel.visionIdle
                    onClicked: panel.call("runBorder")
                }
                KButton {
                    objectName: "simulateButton"
                    Layout.fillWidth: true
                    text: "模拟"
                    enabled: panel.visionIdle
                    onClicked: panel.call("simulate")
                }
                // Laser on only while held: released, cancelled or the window
                // losing focus switches it off.
                KButton {
                    id: laserButton
                    objectName: "laserButton"
                    Layout.fillWidth: true
                    text: "激光"
                    visible: panel.hasCutter && cutter.customerName !== "bex_ra" && cutter.customerName !== "sarquelin"
                    property bool held: false
                    function laser(on) {
                        if (held === on || !panel.hasCutter)
                            return
                        held = on
                        cutter.buttonOpen_Closelaser(on)
                    }
                    onPressed: laser(true)
                    onReleased: laser(false)
                    onCanceled: laser(false)
                    onVisibleChanged: if (!visible) laser(false)
                    onEnabledChanged: if (!enabled) laser(false)
                    Connections {
                        target: Qt.application
                        function onStateChanged() {
                            if (Qt.application.state !== Qt.ApplicationActive)
                                laserButton.laser(false)
                        }
                    }
                }
            }
        }
    }
}
