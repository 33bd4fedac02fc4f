import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The machine panel: the layer column, the jog pad, and the groups that run
// jobs, move the machine and count the runs.
Rectangle {
    id: panel
    color: "#eef0f5"

    readonly property alias avail: availability
    KAvailability {
        id: availability
        window: panel.ApplicationWindow.window
    }

    readonly property bool hasCutter: !!avail.job
    readonly property bool running: hasCutter && avail.job.isRunning === true
    readonly property bool paused: hasCutter && avail.job.isPaused === true
    readonly property int outputs: avail.motion && typeof avail.motion.outputState === "number" ? avail.motion.outputState : 0
    readonly property int laserType: avail.feature && typeof avail.feature.laserTypeIndeT === "number"
                                     ? avail.feature.laserTypeIndeT : -1
    readonly property bool hasVision: !!avail.machine && avail.machine.existVision === true
    readonly property bool dualTable: !!avail.machine && avail.machine.useDoublePlat === true

    function bit(n) {
        return n >= 0 && (outputs & (1 << n)) !== 0
    }
    function call(name) {
        avail.call("job", name)
    }

    // The quick commands; the buttons take their entries from here, since
    // a model's copy of an entry loses its handler function.
    readonly property var quickCommands: [
        { text: "设置零点", rule: "visionIdle", service: "editor", operation: "setRelativeZero", setting: "设置零点",
          handler: function () {
              if (avail.feature.runJobSetting("设置零点", [Qt.point(avail.motion.currentX, avail.motion.currentY)])
                      && avail.has("job", "entitiesPosition"))
                  avail.job.entitiesPosition = true
          } },
        { text: "移到零点", rule: "machineFree", service: "job", operation: "moveToZero" },
        { text: "移到下料", rule: "machineFree", service: "feature", operation: "buttonMoveToUnload" },
        { text: "移到上料", rule: "machineFree", service: "feature", operation: "buttonMoveToload" },
        { text: "移到定点", rule: "machineFree", service: "feature", operation: "moveToFixedPoint", args: [1, 2] },
        { text: "视觉定位", dialog: "VisionDialog.qml", shown: panel.hasVision },
        // Two columns: its name does not fit in one.
        { text: "定位结果检测", dialog: "PositioningDetectionDialog.qml", shown: panel.hasVision, span: 2 },
        // An edit of the marks: it waits as every edit does, and for a travel too.
        { text: "重置Mark", rule: "editable", service: "editor", operation: "clearMarker", shown: panel.hasVision,
          setting: "重置Mark",
          handler: function () {
              if (avail.feature.runJobSetting("重置Mark"))
                  avail.call("canvas", "update")
          } }
    ]

    // The red light of the laser-command kind keeps its own state.
    property bool redLightOn: false
    // Cutting time of the current or last job, in tenths of a second.
    property int cuttingTenths: 0

    // The layer column.
    Column {
        id: layerColumn
        objectName: "layerColumn"
        anchors.left: parent.left
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        width: 25
        spacing: 2
        topPadding: 4
        enabled: avail.editable

        Repeater {
            model: [
                { text: "工艺", tip: "工艺参数", dialog: "LayerSettingDialog.qml" },
                { text: "✓", tip: "设置选中图形为加工", service: "feature", operation: "selectCut", args: [true] },
                { text: "✗", tip: "设置选中图形为不加工", service: "feature", operation: "selectCut", args: [false] }
            ]
            Button {
                objectName: "cmd:" + modelData.tip
                width: 25
                height: 25
                padding: 0
                text: modelData.text
                font.pixelSize: 11
                hoverEnabled: true
                enabled: avail.enabled(modelData)
                ToolTip.visible: hovered
                ToolTip.text: modelData.tip
                onClicked: avail.run(modelData)
            }
        }
        Repeater {
            model: 17
            Button {
                id: layerButton
                readonly property var colors: avail.editor && avail.editor.layerColor !== undefined ? avail.editor.layerColor : []
                objectName: "layer:" + index
                width: 25
                height: 25
                hoverEnabled: true
                enabled: avail.can("editor", "setLayerIndex")
                ToolTip.visible: hovered
                ToolTip.text: index === 0 ? "Mark层" : "工艺" + index
                background: Rectangle {
                    color: index < layerButton.colors.length ? layerButton.colors[index] : "gray"
                    border.color: layerButton.hovered ? "white" : "#555555"
                    border.width: layerButton.hovered ? 2 : 1
                    opacity: layerButton.enabled ? 1.0 : 0.4
                }
                onClicked: {
                    avail.editor.setLayerIndex(index)
                    avail.call("job", "refreshLayer")
                }
            }
        }
    }

    Flickable {
        anchors.left: layerColumn.right
        anchors.right: parent.right
        anchors.top: parent.top
        anchors.bottom: parent.bottom
        anchors.margins: 4
        clip: true
        contentHeight: groups.implicitHeight
        boundsBehavior: Flickable.StopAtBounds
        ScrollBar.vertical: ScrollBar {}

        ColumnLayout {
            id: groups
            width: parent.width
            spacing: 6

            KGroupBox {
                id: jogGroup
                objectName: "jogGroup"
                title: "手动"
                Layout.fillWidth: true

                readonly property bool stepMode: panel.hasCutter && avail.job.handleStepEneble === true
                readonly property real step: panel.hasCutter && typeof avail.job.handleStepValue === "number"
                                             ? avail.job.handleStepValue : 0 // mm
                readonly property bool heightControl: panel.hasCutter && avail.job.existHeightControl === true
                // The pad stays enabled while it holds the jog itself: disabled, it would end the hold.
                readonly property bool canJog: avail.handMoveFreeFor("点动") && avail.can("job", "jogHandleStep")
                                               && avail.can("job", "beginHeldJog")
                                               && avail.has("job", "handleStepEneble") && avail.has("job", "handleStepValue")
                                               && avail.can("motion", "stopMoving")
                readonly property bool canZ: avail.handMoveFreeFor("") && (heightControl
                                                            ? avail.can("heightControl", "moveStep")
                                                            : avail.can("job", "jogHandleStep") && avail.has("job", "handleStepValue"))

                function reversed(axis) {
                    var name = { 1: "xJogReverse", 2: "yJogReverse", 4: "wJogReverse" }[axis]
                    return panel.hasCutter && avail.job[name] === true
                }
                // A press holds the machine as the jog "点动" until it ends.
                property bool jogging: false
                // Press of an X, Y or Y2 button; sign +1 or -1. Outside step mode
                // the axis runs until the press ends.
                function jogPress(axis, sign) {
                    if (!avail.job.beginHeldJog("点动"))
                        return
                    jogging = true
                    var length = stepMode ? sign * step : sign * 1000
                    avail.job.jogHandleStep(length, reversed(axis) ? -1 : 1, axis)
                }
                function jogEnd(axis) {
                    if (!jogging)
                        return
                    jogging = false
                    // A stop has stopped the axis and ended the hold already.
                    if (avail.job.heldAction !== "点动")
                        return
                    if (!stepMode)
                        avail.motion.stopMoving(axis)
                    avail.job.endHeldAction("点动")
                }
                // A click of Z up (sign -1) or down (+1).
                function zStep(sign) {
                    if (heightControl) {
                        avail.heightControl.moveStep(sign * Math.abs(step), avail.heightControl.jumpSpeed)
                    } else {
                        avail.job.jogHandleStep(sign * step, avail.job.zJogReverse === true ? -1 : 1, 3)
                    }
                }

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 4

                    RowLayout {
                        spacing: 4
                        GridLayout {
                            columns: 3
                            rowSpacing: 2
                            columnSpacing: 2
                            Item { width: 1; height: 1 }
                            KJogButton { objectName: "jog:Y+"; text: "Y+"; axis: 2; sign: 1; pad: jogGroup }
                            Item { width: 1; height: 1 }
                            KJogButton { objectName: "jog:X-"; text: "X-"; axis: 1; sign: -1; pad: jogGroup }
                            Item { width: 40; height: 36 }
                            KJogButton { objectName: "jog:X+"; text: "X+"; axis: 1; sign: 1; pad: jogGroup }
                            Item { width: 1; height: 1 }
                            KJogButton { objectName: "jog:Y-"; text: "Y-"; axis: 2; sign: -1; pad: jogGroup }
                            Item { width: 1; height: 1 }
                        }
                        ColumnLayout {
                            spacing: 2
                            Button {
                                objectName: "jog:Z+"
                                implicitWidth: 40
                                implicitHeight: 36
                                text: "Z+"
                                enabled: jogGroup.canZ
                                onClicked: jogGroup.zStep(-1)
                            }
                            Button {
                                objectName: "jog:Z-"
                                implicitWidth: 40
                                implicitHeight: 36
                                text: "Z-"
                                enabled: jogGroup.canZ
                                onClicked: jogGroup.zStep(1)
                            }
                        }
                        ColumnLayout {
                            spacing: 2
                            visible: panel.dualTable
                            KJogButton { objectName: "jog:Y2+"; text: "Y2+"; axis: 4; sign: 1; pad: jogGroup }
                            KJogButton { objectName: "jog:Y2-"; text: "Y2-"; axis: 4; sign: -1; pad: jogGroup }
                        }
                    }
                    RowLayout {
                        spacing: 4
                        KCheckBox {
                            objectName: "stepMode"
                            text: "步进"
                            enabled: avail.has("job", "handleStepEneble")
                            checked: jogGroup.stepMode
                            onToggled: avail.job.handleStepEneble = checked
                        }
                        ComboBox {
                            id: stepChoice
                            objectName: "stepChoice"
                            Layout.fillWidth: true
                            implicitHeight: 28
                            editable: true
                            model: ["0.001", "0.01", "0.1", "0.5", "1", "5", "10", "50", "100"]
                            currentIndex: 5
                            enabled: jogGroup.stepMode && avail.has("job", "handleStepValue")
                            validator: DoubleValidator { bottom: 0 }
                            function write(text) {
                                var v = Number(text)
                                if (text !== "" && !isNaN(v) && avail.has("job", "handleStepValue"))
                                    avail.job.handleStepValue = v
                            }
                            function show() {
                                if (avail.has("job", "handleStepValue"))
                                    editText = String(avail.job.handleStepValue)
                            }
                            onActivated: function (index) { write(model[index]) }
                            onAccepted: write(editText)
                            Component.onCompleted: show()
                            Connections {
                                target: avail.job
                                ignoreUnknownSignals: true
                                function onHandleStepValueChanged() { stepChoice.show() }
                            }
                        }
                        Label { text: "mm" }
                    }
                }
            }

            KGroupBox {
                objectName: "jobGroup"
                title: "加工控制"
                Layout.fillWidth: true

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 4

                    GridLayout {
                        Layout.fillWidth: true
                        columns: 3
                        rowSpacing: 4
                        columnSpacing: 4

                        KButton {
                            objectName: "startButton"
                            Layout.fillWidth: true
                            text: panel.paused ? "继续" : "开始"
                            // The job controller refuses a start while another action holds the machine.
                            enabled: (panel.paused || avail.machineFree)
                                     && avail.can("job", panel.paused ? "resume" : "begineCut")
                            onClicked: panel.paused ? panel.call("resume") : panel.call("begineCut")
                        }
                        KButton {
                            objectName: "pauseButton"
                            Layout.fillWidth: true
                            text: "暂停"
                            enabled: panel.running && !panel.paused && avail.job.cuttingMode !== "runBorder"
                                     && avail.can("job", "pause")
                            onClicked: panel.call("pause")
                        }
                        KButton {
                            objectName: "stopButton"
                            Layout.fillWidth: true
                            text: "停止"
                            enabled: avail.can("job", "stop")
                            onClicked: panel.call("stop")
                        }
                        KButton {
                            objectName: "dryRunButton"
                            Layout.fillWidth: true
                            text: "空走"
                            enabled: avail.machineFree && avail.can("job", "runTrack")
                            onClicked: panel.call("runTrack")
                        }
                        KButton {
                            objectName: "homeButton"
                            Layout.fillWidth: true
                            text: "回零"
                            enabled: avail.machineFree && !(avail.motion && avail.motion.homing === true)
                                     && avail.can("job", "searchHome")
                            onClicked: panel.call("searchHome")
                        }
                        KButton {
                            objectName: "borderButton"
                            Layout.fillWidth: true
                            text: "走边框"
                            enabled: avail.machineFree && avail.can("job", "runBorder")
                            onClicked: panel.call("runBorder")
                        }
                        KButton {
                            objectName: "cyclicButton"
                            Layout.fillWidth: true
                            text: "循环加工"
                            enabled: avail.hasDialog("CirculateDialog.qml")
                            onClicked: avail.openDialog("CirculateDialog.qml")
                        }
                        KButton {
                            objectName: "simulateButton"
                            Layout.fillWidth: true
                            text: "模拟"
                            enabled: avail.machineFree && avail.can("job", "simulate")
                            onClicked: panel.call("simulate")
                        }
                        KButton {
                            objectName: "automationButton"
                            Layout.fillWidth: true
                            text: "自动化"
                            enabled: avail.visionIdle && avail.hasDialog("DualPlatformDialog.qml")
                            onClicked: avail.openDialog("DualPlatformDialog.qml")
                        }
                    }
                    KCheckBox {
                        objectName: "onlySelected"
                        text: "只加工选择的图形"
                        enabled: avail.has("user", "onlyCutSelected")
                        // Taken once; from then on the box writes the setting.
                        Component.onCompleted: checked = !!avail.user && avail.user.onlyCutSelected === true
                        onCheckedChanged: {
                            if (avail.has("user", "onlyCutSelected") && avail.user.onlyCutSelected !== checked)
                                avail.user.onlyCutSelected = checked
                        }
                    }
                    KCheckBox {
                        objectName: "platform2"
                        text: "选中平台2"
                        visible: panel.dualTable
                        // A job, an identification and a travel read the table
                        // for their axis and zero, and the running exchange table
                        // chooses its own: the switch waits for them and shows it.
                        enabled: avail.can("table", "choosePlatform2")
                                 && avail.table.isRunning !== true
                                 && !(avail.job && avail.job.isRunning === true)
                                 && !!avail.job && avail.job.tableSwitchBusy === ""
                        checked: !!avail.table && avail.table.isPlatform2 === true
                        onToggled: {
                            avail.table.choosePlatform2(checked)
                            checked = Qt.binding(function () { return !!avail.table && avail.table.isPlatform2 === true })
                        }
                    }
                    KCheckBox {
                        objectName: "autoLocate"
                        text: "加工前自动定位"
                        visible: panel.hasVision
                        enabled: avail.idle && avail.has("user", "autoLocate") && avail.settingFree("autoLocate")
                        checked: !!avail.user && avail.user.autoLocate === true
                        onToggled: {
                            if (avail.feature.setJobSetting("autoLocate", checked) && checked)
                                avail.feature.setJobSetting("useAutoResult", false)
                            checked = Qt.binding(function () { return !!avail.user && avail.user.autoLocate === true })
                        }
                    }
                }
            }

            KGroupBox {
                objectName: "quickGroup"
                title: "便捷控制"
                Layout.fillWidth: true

                GridLayout {
                    anchors.fill: parent
                    columns: 3
                    rowSpacing: 4
                    columnSpacing: 4

                    Repeater {
                        model: panel.quickCommands
                        KRibbonButton {
                            Layout.fillWidth: true
                            Layout.columnSpan: modelData.span !== undefined ? modelData.span : 1
                            avail: availability
                            entry: panel.quickCommands[index]
                        }
                    }

                    // Red light by output 15.
                    KLampButton {
                        objectName: "redLightOutput"
                        Layout.fillWidth: true
                        visible: avail.customer !== "bex_ra" && panel.laserType !== 2
                        lamp: panel.bit(15)
                        text: panel.bit(15) ? "  关红光" : "  开红光"
                        enabled: avail.machineFree && avail.can("motion", "setOutputPinState")
                        onClicked: avail.motion.setOutputPinState(15, !panel.bit(15))
                    }
                    // Red light by laser command.
                    KLampButton {
                        objectName: "redLightCommand"
                        Layout.fillWidth: true
                        visible: avail.customer !== "bex_ra" && panel.laserType === 2
                        lamp: panel.redLightOn
                        text: panel.redLightOn ? "  关红光" : "  开红光"
                        enabled: avail.machineFree && avail.can("motion", "getResponse")
                        onClicked: {
                            console.info("红光 " + panel.redLightOn)
                            avail.motion.getResponse(panel.redLightOn ? "FLC RL,0" : "FLC RL,1")
                            panel.redLightOn = !panel.redLightOn
                        }
                    }
                    KLampButton {
                        objectName: "shutter"
                        Layout.fillWidth: true
                        visible: avail.customer !== "bex_ra" && avail.customer !== "sarquelin"
                                 && !!avail.machine && avail.machine.currentMachineType === 0
                        lamp: panel.bit(14)
                        text: panel.bit(14) ? "  开光闸" : "  关光闸"
                        enabled: avail.machineFree && avail.can("motion", "setOutputPinState")
                        onClicked: avail.motion.setOutputPinState(14, !panel.bit(14))
                    }
                    // The laser fires while the button is held; every end of
                    // the press switches it off.
                    KLampButton {
                        id: laserButton
                        objectName: "laserButton"
                        Layout.fillWidth: true
                        visible: avail.customer !== "bex_ra" && avail.customer !== "sarquelin"
                        lamp: !!avail.laser && avail.laser.laserIsOpen === true
                        text: "激光"
                        // Enabled while it holds the laser itself: disabled, it would end the hold.
                        enabled: avail.freeFor("激光") && avail.can("job", "buttonOpen_Closelaser")
                        KHold {
                            objectName: "hold"
                            onBegun: avail.job.buttonOpen_Closelaser(true)
                            onEnded: avail.job.buttonOpen_Closelaser(false)
                        }
                    }
                    KButton {
                        objectName: "airButton"
                        Layout.fillWidth: true
                        implicitHeight: 28
                        readonly property bool on: !!avail.table && panel.bit(avail.table.airNoticeIo)
                        visible: !!avail.feature && avail.feature.useAirT === true
                        text: on ? "关气" : "吹气"
                        enabled: avail.machineFree && !!avail.table && avail.can("feature", on ? "set_airIO" : "openAir")
                        onClicked: on ? avail.feature.set_airIO(false, true, true) : avail.feature.openAir()
                    }
                    KButton {
                        objectName: "adsorbButton"
                        Layout.fillWidth: true
                        implicitHeight: 28
                        readonly property bool on: !!avail.table && panel.bit(avail.table.adsorNoticeIo)
                        visible: !!avail.feature && avail.feature.useAirT === true
                        text: on ? "关吸附" : "开吸附"
                        enabled: avail.machineFree && !!avail.table && avail.can("motion", "setOutputPinState")
                        onClicked: avail.motion.setOutputPinState(avail.table.adsorNoticeIo, !on)
                    }
                }
            }

            KGroupBox {
                objectName: "countGroup"
                title: "加工计数"
                Layout.fillWidth: true

                // Counts while a job runs; back to 0 at each start.
                Timer {
                    id: cuttingClock
                    interval: 100
                    repeat: true
                    running: panel.running
                    onRunningChanged: if (running) panel.cuttingTenths = 0
                    onTriggered: panel.cuttingTenths += 1
                }

                ColumnLayout {
                    anchors.fill: parent
                    spacing: 4
                    Label {
                        objectName: "cuttingTime"
                        text: "加工耗时：" + (panel.cuttingTenths / 10).toFixed(1) + "s"
                    }
                    RowLayout {
                        Label { text: "计划数量" }
                        TextField {
                            id: planField
                            objectName: "planCount"
                            Layout.fillWidth: true
                            implicitHeight: 28
                            enabled: avail.has("user", "planCount")
                            validator: RegularExpressionValidator { regularExpression: panel.planPattern }
                            Component.onCompleted: text = avail.has("user", "planCount") ? String(avail.user.planCount) : ""
                            onTextEdited: panel.writePlanCount(text)
                        }
                        Label { text: "次" }
                    }
                    RowLayout {
                        Label {
                            objectName: "doneCount"
                            readonly property int done: avail.has("user", "cuttedCont") ? avail.user.cuttedCont : 0
                            readonly property int planned: avail.has("user", "planCount") ? avail.user.planCount : 0
                            text: "已经完成 " + done + " 次"
                            color: done < planned ? "blue" : "red"
                        }
                        Item { Layout.fillWidth: true }
                        KButton {
                            objectName: "clearCount"
                            text: "清零"
                            implicitHeight: 28
                            enabled: avail.has("user", "cuttedCont")
                            onClicked: avail.user.cuttedCont = 0
                        }
                    }
                }
            }
        }
    }

    // A plan count: one to six digits, no leading zero.
    readonly property var planPattern: /^[1-9][0-9]{0,5}$/
    // Writes the plan count when the text is one; true when written.
    function writePlanCount(text) {
        if (!planPattern.test(text) || !avail.has("user", "planCount"))
            return false
        avail.user.planCount = parseInt(text, 10)
        return true
    }
}
