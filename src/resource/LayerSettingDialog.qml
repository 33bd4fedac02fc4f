import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The process parameters: tab 0 "全局" holds the machine's global switches,
// tabs "工艺1" .. "工艺16" the values of each layer in use, for each function
// the machine offers (cutting, and where fitted splitting and ink removal).
// The controls edit the facade's
// copies of the page "layerSetting", loaded when the dialog opens; "保存"
// writes them into the layers and their files. Which fields a layer shows
// follows its work type, its output mode, the laser type and the machine type.
KWindow {
    id: dialog
    objectName: "layerSettingDialog"
    width: 1060
    height: 760
    titleText: "工艺参数"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var machine: typeof machineSetting !== "undefined" ? machineSetting : null
    readonly property var editor: typeof actionDispatch !== "undefined" ? actionDispatch : null
    readonly property var user: typeof userSetting !== "undefined" ? userSetting : null
    readonly property var layers: typeof layerParameter !== "undefined" ? layerParameter : null
    readonly property var process: typeof processParameter !== "undefined" ? processParameter : null
    readonly property var motion: typeof motionManager !== "undefined" ? motionManager : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null

    // The tab shown: 0 the global settings, 1 .. 16 a layer.
    property int currentIndex: 0
    // The curve store follows the shown layer.
    onCurrentIndexChanged: showLayer()
    function showLayer() {
        if (process !== null && process.layerCurrentIndex !== undefined)
            process.layerCurrentIndex = currentIndex
    }
    readonly property int count: 17
    // The layer function shown: an index into the job controller's
    // functionName, kept in its layerFunctionIndex.
    property int functionIndex: job !== null && typeof job.layerFunctionIndex === "number" ? job.layerFunctionIndex : 0
    // Cutting at least, before the functions are first listed.
    readonly property var functionNames: job !== null && job.functionName !== undefined && job.functionName.length > 0
                                         ? job.functionName : ["切割"]
    readonly property int functionCount: functionNames.length
    readonly property string functionShown: functionIndex >= 0 && functionIndex < functionCount ? functionNames[functionIndex] : ""
    onFunctionIndexChanged: {
        if (job !== null && job.layerFunctionIndex !== functionIndex)
            job.layerFunctionIndex = functionIndex
    }
    Connections {
        target: dialog.job
        ignoreUnknownSignals: true
        function onLayerFunctionIndexChanged() { dialog.functionIndex = dialog.job.layerFunctionIndex }
    }
    // Per layer, how many shapes use it; null shows every tab.
    property var layerCounts: null

    readonly property bool idle: !(job !== null && job.isRunning === true) && !(table !== null && table.isRunning === true)
    readonly property bool editable: idle && job !== null && job.userPermission > 0

    readonly property int layer: currentIndex
    readonly property int machineType: machine !== null ? machine.currentMachineType : 0
    readonly property bool existCracks: machine !== null && machine.existCracks === true
    readonly property bool existInkRemoval: machine !== null && machine.existInkRemoval === true
    readonly property bool existMirror: machine !== null && machine.existMirror === true
    readonly property bool existVision: machine !== null && machine.existVision === true
    readonly property bool doublePlat: machine !== null && machine.useDoublePlat === true
    readonly property int laserType: copy("laserTypeIndeT", 0)
    readonly property int workType: entry("cutTypeIndexT", 0)
    readonly property int crackType: entry("ceasmaTypeIndexT", 0)
    readonly property int outputMode: entry("modleCutPSOT", 0)
    readonly property bool tpwm: outputMode === 1
    readonly property bool psoOnType2: outputMode === 2 && machineType === 2
    readonly property bool crackTpwm: entry("modleSeasmaPSOT", 0) === 1
    readonly property bool cutting: currentIndex > 0 && functionShown === "切割"
    readonly property bool splitting: currentIndex > 0 && functionShown === "裂片"
    readonly property bool inkRemoval: currentIndex > 0 && functionShown === "除墨"

    KAvailability {
        id: avail
    }

    function copy(name, fallback) {
        return facade !== null && facade[name] !== undefined ? facade[name] : fallback
    }
    // The shown layer's entry of a per-layer copy.
    function entry(name, fallback) {
        var list = copy(name, null)
        return list !== null && layer < list.length ? list[layer] : fallback
    }
    // Writes the shown layer's entry of a per-layer copy (the whole list once).
    function setEntry(name, value) {
        var list = copy(name, null)
        if (list === null || layer >= list.length || list[layer] === value)
            return
        list[layer] = value
        facade[name] = list
    }
    function workIn(types) {
        return cutting && types.indexOf(workType) >= 0
    }
    function crackIn(types) {
        return splitting && types.indexOf(crackType) >= 0
    }

    // Visibility of the cutting laser fields (work types 0 and 1).
    readonly property bool motorLaser: workIn([0, 1])
    readonly property bool showDotPitch: motorLaser && laserType !== 2 && (tpwm || psoOnType2)
    readonly property bool showLaserFreq: motorLaser && !psoOnType2
                                          && (laserType === 3 || laserType === 5
                                              || (outputMode === 0 && machineType === 1)
                                              || (outputMode !== 1 && machineType === 0)
                                              || (outputMode !== 2 && machineType === 2))

    // Hz, the pulse frequency that a speed (mm/s) and a dot pitch (um) give.
    function derivedFrequency(speed, pitch) {
        if (!(pitch > 0))
            return ""
        return (speed / pitch * 1000).toFixed(3)
    }

    // The entry shown for a work type code: where code 1 is not offered, the
    // codes above it move up one entry.
    function workTypeEntry(code) {
        return machineType !== 2 && code > 0 ? code - 1 : code
    }
    function workTypeCode(entryIndex) {
        return machineType !== 2 && entryIndex > 0 ? entryIndex + 1 : entryIndex
    }

    // Splitting output mode: TPWM switches the layer's PSO on, standard PWM
    // off; software PSO and the power curve are off with either.
    function setCrackMode(mode) {
        setEntry("modleSeasmaPSOT", mode)
        setEntry("seasmaPSOT", mode === 1)
        setEntry("seasmaSoftPSOT", false)
        if (process !== null && process.isEnablePowerCurse !== undefined) {
            var curves = process.isEnablePowerCurse
            if (layer < curves.length && curves[layer] !== false) {
                curves[layer] = false
                process.isEnablePowerCurse = curves
            }
        }
    }

    function refreshTabs() {
        layerCounts = editor !== null && typeof editor.countByLayerIndex === "function"
                ? editor.countByLayerIndex() : null
        if (currentIndex > 0 && !tabShown(currentIndex))
            currentIndex = 0
    }
    function tabShown(i) {
        return i === 0 || layerCounts === null || (i < layerCounts.length && layerCounts[i] > 0)
    }

    // The shown layer's effective region reaches at least its flight region;
    // then the PSO check decides whether the page is saved.
    function save() {
        if (facade === null)
            return false
        var flight = entry("mirrorFlightRegionT", 0)
        if (currentIndex > 0 && entry("mirrorEffectiveRegionT", 0) < flight)
            setEntry("mirrorEffectiveRegionT", flight)
        if (!facade.checkFre())
            return false
        facade.saveSetUp("layerSetting")
        return true
    }

    function openOther(document) {
        if (transientParent && typeof transientParent.openDialog === "function")
            transientParent.openDialog(document)
    }

    onOpenWindow: {
        refreshTabs()
        showLayer()
        if (facade !== null)
            facade.openWindowLoadSetUp("layerSetting")
    }

    Connections {
        target: dialog.job
        ignoreUnknownSignals: true
        function onNotifyFreshLayer() { dialog.refreshTabs() }
    }

    // A per-layer number of the shown layer.
    component Field: KPositionField {
        index: dialog.layer
        labelWidth: 110
        minValue: 0
        maxValue: 900000
    }
    // A single number of the page.
    component Value: KPositionField {
        labelWidth: 110
        minValue: 0
        maxValue: 900000
    }
    // A read-only derived line.
    component Derived: RowLayout {
        property alias label: caption.text
        property alias value: shown.text
        property alias fieldName: shown.objectName
        spacing: 4
        Label { id: caption; Layout.preferredWidth: 110 }
        TextField { id: shown; readOnly: true; Layout.preferredWidth: 90; color: "#555" }
        Label { text: "Hz" }
    }
    component Group: KGroupBox {
        Layout.alignment: Qt.AlignTop
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 36
        anchors.margins: 12
        spacing: 6

        // The tabs: the global one and the layers in use.
        Flow {
            objectName: "tabs"
            Layout.fillWidth: true
            spacing: 2
            Repeater {
                model: dialog.count
                delegate: Button {
                    objectName: "tab:" + index
                    visible: dialog.tabShown(index)
                    text: index === 0 ? "全局" : "工艺" + index
                    checkable: true
                    checked: dialog.currentIndex === index
                    implicitHeight: 30
                    onClicked: dialog.currentIndex = index
                }
            }
        }

        // The layer's work type, its switch of function and its no-work flags.
        RowLayout {
            objectName: "layerHeader"
            visible: dialog.currentIndex > 0
            enabled: dialog.editable
            spacing: 10
            Repeater {
                model: dialog.functionNames
                RadioButton {
                    objectName: "function:" + index
                    text: modelData
                    checked: dialog.functionIndex === index
                    onClicked: dialog.functionIndex = index
                }
            }
            KComboBox {
                objectName: "cutTypeIndex"
                visible: dialog.cutting
                caption: "加工模式"
                model: dialog.machine !== null ? dialog.machine.workTypeMode : []
                currentIndex: dialog.workTypeEntry(dialog.workType)
                Layout.preferredWidth: 240
                Layout.fillWidth: false
                onActivated: function (i) { dialog.setEntry("cutTypeIndexT", dialog.workTypeCode(i)) }
            }
            KComboBox {
                objectName: "ceasmaTypeIndex"
                visible: dialog.splitting
                caption: "裂片模式"
                model: dialog.machine !== null ? dialog.machine.cracksTypeMode : []
                currentIndex: dialog.crackType
                Layout.preferredWidth: 240
                Layout.fillWidth: false
                onActivated: function (i) { dialog.setEntry("ceasmaTypeIndexT", i) }
            }
            KCopyCheckBox {
                text: "不切割"; name: "noCutterT"; index: dialog.layer
                visible: dialog.cutting
            }
            KCopyCheckBox {
                text: "不裂片"; name: "noLaserT"; index: dialog.layer
                visible: dialog.splitting
            }
            KCopyCheckBox {
                text: "不除墨"; name: "noInkRemovalT"; index: dialog.layer
                visible: dialog.inkRemoval
            }
            Item { Layout.fillWidth: true }
        }

        ScrollView {
            id: scroll
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth
            contentHeight: dialog.currentIndex === 0 ? globalPage.height : layerPage.height

            // The global tab.
            Flow {
                id: globalPage
                objectName: "globalPage"
                enabled: dialog.editable
                width: scroll.availableWidth
                visible: dialog.currentIndex === 0
                spacing: 8

                Group {
                    title: "全局参数"
                    ColumnLayout {
                        spacing: 4
                        Value {
                            label: "低通频率"; name: "lowpassFreqT"; whole: true; unit: "Hz"; minValue: 2; maxValue: 20
                            visible: dialog.user !== null && dialog.user.useMicroStep === true
                        }
                        Value {
                            label: "曲线控制精度"; name: "curveErrorT"; unit: "mm"
                            visible: dialog.user !== null && dialog.user.useMicroStep === true
                        }
                        Value {
                            label: "拐角控制精度"; name: "cornerErrorT"; unit: "mm"
                            visible: dialog.user !== null && dialog.user.useMicroStep === true
                        }
                        Value {
                            label: "默认气压"; name: "defualtAirT"; unit: "V"; maxValue: 10
                            visible: dialog.copy("useAirT", false) === true || dialog.copy("crackWithAirT", false) === true
                        }
                        Value { label: "最大电压"; name: "maxVoltageT"; unit: "V"; maxValue: 10 }
                        Value {
                            label: "安全高度"; name: "layerSecureHeightT"; unit: "mm"; motor: 3; idle: dialog.idle
                            minValue: -900000
                            visible: dialog.copy("useAxisZT", false) === true
                        }
                        Value { label: "识别到位时间"; name: "deliveryTimeT"; whole: true; unit: "s" }
                    }
                }
                Group {
                    title: "空移参数"
                    ColumnLayout {
                        spacing: 4
                        Value { label: "空跑速度"; name: "layerJumpSpeedT"; unit: "mm/s" }
                        Value { label: "线加速度"; name: "jump_lineAccelerateT"; unit: "mm/s^2" }
                        Value { label: "弧加速度"; name: "jump_arcAccelerateT"; unit: "mm/s^2" }
                        Value { label: "空移到位延时"; name: "jumpDelayT"; whole: true; unit: "ms" }
                    }
                }
                Group {
                    title: "裂片参数"
                    visible: dialog.existCracks
                    ColumnLayout {
                        spacing: 4
                        Value { label: "偏移X"; name: "laserOffsetXT"; unit: "mm"; minValue: -900000 }
                        Value { label: "偏移Y"; name: "laserOffsetYT"; unit: "mm"; minValue: -900000 }
                        KButton {
                            objectName: "laserOffset:current"
                            text: "当前"
                            enabled: dialog.idle && dialog.motion !== null && dialog.user !== null
                            // The splitting laser's offset: where the head stands
                            // less the relative zero.
                            onClicked: {
                                var zero = dialog.user.currentRelativeZero
                                dialog.facade.laserOffsetXT = Math.round((dialog.motion.axisPos[1] - zero.x) * 1000) / 1000
                                dialog.facade.laserOffsetYT = Math.round((dialog.motion.axisPos[2] - zero.y) * 1000) / 1000
                            }
                        }
                    }
                }
                Group {
                    title: "除墨参数"
                    visible: dialog.existInkRemoval
                    ColumnLayout {
                        spacing: 4
                        Value { label: "偏移X"; name: "inkRemovalOffsetXT"; unit: "mm"; minValue: -900000 }
                        Value { label: "偏移Y"; name: "inkRemovalOffsetYT"; unit: "mm"; minValue: -900000 }
                    }
                }
                Group {
                    title: "基础功能"
                    GridLayout {
                        columns: 2
                        rowSpacing: 0
                        // A machine with a height controller moves Z through it, never as an axis.
                        KCopyCheckBox {
                            text: "使用Z轴"; name: "useAxisZT"
                            visible: dialog.job !== null && dialog.job.existHeightControl !== true
                        }
                        KCopyCheckBox { text: "启用吸附"; name: "useAdsorbT" }
                        KCopyCheckBox { text: "启用吹气"; name: "useAirT" }
                        KCopyCheckBox {
                            text: "间隔吹气"; name: "intervalAirT"
                            enabled: dialog.copy("useAirT", false) === true
                        }
                        KCopyCheckBox { text: "裂片吹气"; name: "crackWithAirT" }
                        KCopyCheckBox {
                            text: "间隔吹气"; name: "intervalcrackWithAirT"
                            enabled: dialog.copy("crackWithAirT", false) === true
                        }
                        KCopyCheckBox { text: "启用安全门"; name: "saftyGateT" }
                        KCopyCheckBox { text: "启用识别成功响铃"; name: "useIdentifySuWarnT" }
                        KCopyCheckBox { text: "切割完响铃"; name: "useCutFinshWarnT" }
                        KCopyCheckBox { text: "启用光栅检测"; name: "rasterCheckT" }
                        KCopyCheckBox { text: "启用调高器"; name: "useHeightContryT" }
                        KCopyCheckBox { text: "切割完回到下料位"; name: "backToUnLoadT" }
                        KCopyCheckBox { text: "零点跟随图纸保存"; name: "saveZeroFollowDrawT" }
                        KCopyCheckBox {
                            text: "过程不上台"; name: "cuttingNoUpT"
                            visible: dialog.copy("circleFace_EnableT", false) === true
                        }
                        KCopyCheckBox {
                            text: "视觉焦点跟随图纸保存"; name: "visionFocusFollowDrawT"
                            visible: dialog.copy("useAxisZT", false) === true
                        }
                    }
                }
                Group {
                    title: "高级功能"
                    visible: dialog.machineType === 0 || dialog.existVision
                    ColumnLayout {
                        spacing: 0
                        KCopyCheckBox {
                            text: "启用真空检测"; name: "useVacuumCheckWarnT"
                            visible: dialog.machineType === 0
                        }
                        Value {
                            label: "检测时间"; name: "vacuumCheckTimeT"; whole: true; unit: "ms"
                            visible: dialog.machineType === 0
                        }
                        KCopyCheckBox {
                            text: "启用分组定位"; name: "useOrientationGroupT"; clears: ["globalPositioningT"]
                            visible: dialog.existVision
                        }
                        KCopyCheckBox {
                            text: "全部定位完再加工"; name: "globalPositioningT"; leftPadding: 24
                            visible: dialog.existVision && dialog.copy("useOrientationGroupT", false) === true
                        }
                        KCopyCheckBox {
                            text: "识别失败不弹窗"; name: "notPromptingT"; clears: ["finishNowT"]
                            visible: dialog.existVision
                        }
                        KCopyCheckBox {
                            text: "识别失败退出"; name: "finishNowT"; leftPadding: 24
                            visible: dialog.existVision && dialog.copy("notPromptingT", false) === true
                        }
                        KCopyCheckBox {
                            text: "计算失败不弹窗"; name: "calculationNotPromptingT"; clears: ["calculationReturnT"]
                            visible: dialog.existVision
                        }
                        KCopyCheckBox {
                            text: "计算失败退出"; name: "calculationReturnT"; leftPadding: 24
                            visible: dialog.existVision && dialog.copy("calculationNotPromptingT", false) === true
                        }
                    }
                }
                Group {
                    title: "循环高度变焦"
                    visible: dialog.machineType !== 2
                    ColumnLayout {
                        spacing: 4
                        KCopyCheckBox {
                            text: "启用循环高度变焦"; name: "useCycleHeightChangeT"
                            onToggled: if (checked) dialog.facade.setLayerHeightChang(true)
                        }
                        RowLayout {
                            enabled: dialog.copy("useCycleHeightChangeT", false) === true
                            Label { text: "每循环" }
                            TextField {
                                objectName: "hasCycleNT"
                                Layout.preferredWidth: 60
                                text: dialog.copy("hasCycleNT", "")
                                validator: RegularExpressionValidator { regularExpression: /\d{0,6}/ }
                                onEditingFinished: dialog.facade.hasCycleNT = text
                            }
                            Label { text: "次下降" }
                            TextField {
                                objectName: "cycleDescendValueT"
                                Layout.preferredWidth: 160
                                text: dialog.copy("cycleDescendValueT", "")
                                validator: RegularExpressionValidator { regularExpression: /(\d+(\.\d*)?\/)*\d*(\.\d*)?/ }
                                onEditingFinished: dialog.facade.cycleDescendValueT = text
                            }
                            Label { text: "mm" }
                        }
                        Label {
                            text: "注：每循环多少次切割高度下降多少毫米(用'/'划分),\n并以'/'结尾,每次都以焦点位基准"
                            color: "#666"
                        }
                    }
                }
                Group {
                    title: "振镜配置"
                    visible: dialog.existMirror
                    KButton {
                        objectName: "openSplitBlock"
                        text: "振镜参数设置"
                        onClicked: dialog.openOther("SplitBlockDialog.qml")
                    }
                }
            }

            // A layer's tab.
            Flow {
                id: layerPage
                objectName: "layerPage"
                enabled: dialog.editable
                width: scroll.availableWidth
                visible: dialog.currentIndex > 0
                spacing: 8

                Group {
                    title: "运动控制参数"
                    visible: dialog.cutting
                    ColumnLayout {
                        spacing: 4
                        Field { label: "平台加工速度"; name: "lineSpeedT"; unit: "mm/s"; visible: dialog.workIn([0, 1, 2, 4]) }
                        Field { label: "平台线加速度"; name: "lineAccelerateT"; unit: "mm/s^2"; visible: dialog.workIn([0, 1, 2]) }
                        Field { label: "平台弧加速度"; name: "arcAccelerateT"; unit: "mm/s^2"; visible: dialog.workIn([0, 1, 2]) }
                        Field { label: "重复次数"; name: "allCutNumbT"; whole: true; maxValue: 9999; visible: dialog.workIn([0]) }
                        Field { label: "振镜加工速度"; name: "mM_lineSpeedT"; unit: "mm/s"; visible: dialog.workIn([2, 3, 4]) }
                        Field { label: "打孔次数"; name: "mM_allCutNumbT"; whole: true; maxValue: 9999; visible: dialog.workIn([2, 4]) }
                        Field { label: "振镜跟随时间"; name: "mirrorFollowTimeT"; whole: true; unit: "us"; visible: dialog.workIn([4]) }
                        Field { label: "振镜飞行区域"; name: "mirrorFlightRegionT"; unit: "mm"; visible: dialog.workIn([4]) }
                        Field { label: "振镜有效区域"; name: "mirrorEffectiveRegionT"; unit: "mm"; visible: dialog.workIn([4]) }
                        KComboBox {
                            objectName: "mirrorPathType"
                            visible: dialog.workIn([4])
                            caption: "飞行路径类型"
                            model: ["回字", "弓字", "单向", "邻近"]
                            currentIndex: dialog.entry("mirrorPathTypeT", 0)
                            onActivated: function (i) { dialog.setEntry("mirrorPathTypeT", i) }
                        }
                        Value { label: "打标块宽"; name: "splitBlockWidthT"; unit: "mm"; visible: dialog.workIn([2]) }
                        Value { label: "打标块高"; name: "splitBlockHightT"; unit: "mm"; visible: dialog.workIn([2]) }
                        RowLayout {
                            visible: dialog.cutting && dialog.copy("useAxisZT", false) === true
                            Field {
                                label: "焦点位置"; name: "focusHeightT"; unit: "mm"; motor: 3; idle: dialog.idle
                                minValue: -900000
                            }
                            KButton {
                                objectName: "focusHeightT:default"
                                text: "默认"
                                onClicked: dialog.setEntry("focusHeightT", dialog.copy("focusPosZT", 0))
                            }
                        }
                        RowLayout {
                            visible: dialog.cutting && dialog.copy("useAxisZT", false) === true && dialog.doublePlat
                            Field {
                                label: "焦点位置2"; name: "plat2_focusHeightT"; unit: "mm"; motor: 3; idle: dialog.idle
                                minValue: -900000
                            }
                            KButton {
                                objectName: "plat2_focusHeightT:default"
                                text: "默认"
                                onClicked: dialog.setEntry("plat2_focusHeightT", dialog.copy("focusPosZT", 0))
                            }
                        }
                    }
                }
                Group {
                    title: "激光参数"
                    visible: dialog.cutting
                    ColumnLayout {
                        spacing: 4
                        KComboBox {
                            objectName: "modleCutPSO"
                            visible: dialog.motorLaser
                            caption: "出光模式"
                            model: dialog.machineType === 2 ? ["标准PWM", "TPWM", "PSO"] : ["标准PWM", "TPWM"]
                            currentIndex: dialog.outputMode
                            onActivated: function (i) {
                                dialog.setEntry("modleCutPSOT", i)
                                dialog.facade.cutLaserModleChange(dialog.layer)
                            }
                        }
                        Field { label: "峰值功率"; name: "laserPowerT"; unit: "%"; maxValue: 100; visible: dialog.motorLaser }
                        Field {
                            label: "气体电压"; name: "airPressureT"; unit: "V"; maxValue: 10
                            visible: dialog.motorLaser && dialog.copy("useAirT", false) === true
                        }
                        Field { label: "占空比"; name: "laserDutyT"; unit: "%"; minValue: 1; maxValue: 100; visible: dialog.motorLaser }
                        Field { label: "出光间距"; name: "dotPitchT"; unit: "um"; visible: dialog.showDotPitch }
                        Derived {
                            label: "激光频率"; fieldName: "derivedFrequency"
                            visible: dialog.showDotPitch
                            value: dialog.derivedFrequency(dialog.entry("lineSpeedT", 0), dialog.entry("dotPitchT", 0))
                        }
                        Field {
                            label: "出光间距2"; name: "secondDotpitcValueT"; unit: "um"
                            visible: dialog.showDotPitch && dialog.entry("useSecondDotPicthT", false) === true
                        }
                        Field {
                            label: "功率系数"; name: "powerCoefficientT"; unit: "%"
                            visible: dialog.motorLaser && dialog.laserType !== 2 && dialog.tpwm
                        }
                        Field {
                            label: "速度系数"; name: "speedCoefficientT"; unit: "%"
                            visible: dialog.motorLaser && dialog.laserType !== 2 && dialog.tpwm
                        }
                        Field {
                            label: "重复频率"; name: "repetLaserFreqT"; unit: "kHz"; maxValue: 9000000
                            visible: dialog.motorLaser && dialog.tpwm
                        }
                        Field {
                            label: "最低频率"; name: "lowestFrequencyT"; unit: "Hz"; minValue: 1; maxValue: 9000000
                            visible: dialog.motorLaser && dialog.tpwm && dialog.entry("useSecondDotPicthT", false) !== true
                        }
                        Field {
                            label: "激光频率"; name: "laserFreqT"; unit: "Hz"; maxValue: 9000000
                            visible: dialog.showLaserFreq
                        }
                        Field {
                            label: "开光延时"; name: "layerLaserOpenDelayT"; unit: "ms"; minValue: -900000
                            visible: dialog.motorLaser
                        }
                        Field { label: "关光延时"; name: "laserOffDelayT"; unit: "ms"; visible: dialog.motorLaser }
                        Field { label: "Q脉宽"; name: "l_moPaPlusWidthT"; unit: "ns"; visible: dialog.motorLaser && dialog.laserType === 2 }
                        Field { label: "激光功率"; name: "l_moPapowerT"; maxValue: 100; visible: dialog.motorLaser && dialog.laserType === 2 }
                        Field {
                            label: "burst"; name: "burstNumberT"; whole: true; unit: "个"; minValue: 1
                            visible: dialog.motorLaser && dialog.laserType === 3
                        }
                        KComboBox {
                            objectName: "l_workModleIndex"
                            visible: dialog.cutting && dialog.laserType === 1
                            caption: "工作模式"
                            model: dialog.entry("l_workModleT", [])
                            currentIndex: dialog.entry("l_workModleIndexT", 0)
                            onActivated: function (i) { dialog.setEntry("l_workModleIndexT", i) }
                        }
                        Field { label: "激光功率"; name: "mM_laserPowerT"; unit: "%"; maxValue: 100; visible: dialog.workIn([2, 3, 4]) }
                        Field {
                            label: "占空比"; name: "mM_laserDutyT"; unit: "%"; minValue: 1; maxValue: 100
                            visible: dialog.workIn([2, 3, 4])
                        }
                        Field {
                            label: "激光频率"; name: "mM_laserFreqT"; unit: "Hz"; maxValue: 9000000
                            visible: dialog.workIn([2, 3, 4])
                        }
                        Field {
                            label: "burst"; name: "mmBurstNumberT"; whole: true; unit: "个"; minValue: 1
                            visible: dialog.workIn([2, 3, 4]) && dialog.laserType === 3
                        }
                        Field {
                            label: "开光延时"; name: "mM_layerLaserOpenDelayT"; unit: "ms"; minValue: -900000
                            visible: dialog.workIn([2, 3, 4])
                        }
                        Field { label: "关光延时"; name: "mM_laserOffDelayT"; unit: "ms"; visible: dialog.workIn([2, 3, 4]) }
                    }
                }
                Group {
                    title: "首脉冲抑制"
                    visible: dialog.motorLaser && dialog.machineType === 1 && dialog.outputMode === 0
                    ColumnLayout {
                        spacing: 4
                        KCopyCheckBox { text: "启用首脉冲抑制"; name: "useFPST"; index: dialog.layer }
                        Field { label: "初始脉宽"; name: "initialPulseWT"; unit: "%" }
                        Field { label: "脉宽步长"; name: "stepPlusWT"; unit: "%" }
                    }
                }
                Group {
                    title: "切割高度变焦"
                    visible: dialog.workIn([0]) && dialog.copy("useCycleHeightChangeT", false) !== true
                             && dialog.machineType !== 2
                    ColumnLayout {
                        spacing: 4
                        KCopyCheckBox { text: "启用切割高度变焦"; name: "uselayerHeightChangeT"; index: dialog.layer }
                        RowLayout {
                            enabled: dialog.entry("uselayerHeightChangeT", false) === true
                            Label { text: "每切割" }
                            TextField {
                                objectName: "layerHasCutNT"
                                Layout.preferredWidth: 60
                                text: dialog.entry("layerHasCutNT", "")
                                validator: RegularExpressionValidator { regularExpression: /\d{0,6}/ }
                                onEditingFinished: dialog.setEntry("layerHasCutNT", text)
                            }
                            Label { text: "次下降" }
                            TextField {
                                objectName: "layerDescendValueT"
                                Layout.preferredWidth: 160
                                text: dialog.entry("layerDescendValueT", "")
                                validator: RegularExpressionValidator { regularExpression: /(\d+(\.\d*)?\/)*\d*(\.\d*)?/ }
                                onEditingFinished: dialog.setEntry("layerDescendValueT", text)
                            }
                            Label { text: "mm" }
                        }
                        Label {
                            text: "注：每切割多少次高度下降多少毫米(用'/'划分),\n并以'/'结尾,每次都以焦点位基准"
                            color: "#666"
                        }
                    }
                }
                Group {
                    title: "电机打孔参数"
                    visible: dialog.workIn([1])
                    ColumnLayout {
                        spacing: 4
                        Field { label: "孔径小于"; name: "apertureMaxT"; unit: "mm" }
                        Field { label: "开光时间"; name: "openLightTimeT"; unit: "ms" }
                    }
                }
                Group {
                    title: "振镜打孔参数"
                    visible: dialog.workIn([3, 4])
                    ColumnLayout {
                        spacing: 4
                        Field { label: "孔半径"; name: "holeSizeT"; unit: "mm" }
                        Field { label: "出光时间"; name: "pointLightTimeT"; whole: true; unit: "ms" }
                        KCopyCheckBox { text: "二次打孔"; name: "s_usePointFunctionT"; index: dialog.layer }
                        Field {
                            label: "孔半径"; name: "s_holeSizeT"; unit: "mm"
                            visible: dialog.entry("s_usePointFunctionT", false) === true
                        }
                        Field {
                            label: "出光时间"; name: "s_pointLightTimeT"; whole: true; unit: "ms"
                            visible: dialog.entry("s_usePointFunctionT", false) === true
                        }
                    }
                }

                // Splitting.
                Group {
                    title: "运动控制参数"
                    visible: dialog.splitting
                    ColumnLayout {
                        spacing: 4
                        Field { label: "加工速度"; name: "lineSpeed1T"; unit: "mm/s"; visible: dialog.crackIn([0]) }
                        Field { label: "线加速度"; name: "seasmaLineAccelerateT"; unit: "mm/s^2"; visible: dialog.crackIn([0]) }
                        Field { label: "弧加速度"; name: "seasmaArcAccelerateT"; unit: "mm/s^2"; visible: dialog.crackIn([0]) }
                        Field {
                            label: "裂片高度"; name: "sliveHeightT"; unit: "mm"; minValue: -900000
                            visible: dialog.crackIn([0])
                        }
                        Field { label: "裂片次数"; name: "laserCutNumbT"; whole: true; maxValue: 9999; visible: dialog.crackIn([0]) }
                        Field { label: "加工速度"; name: "s_mM_lineSpeedT"; unit: "mm/s"; visible: dialog.crackIn([1]) }
                        Field { label: "裂片次数"; name: "s_mM_allCutNumbT"; whole: true; maxValue: 9999; visible: dialog.crackIn([0, 1]) }
                        Value { label: "裂片块宽"; name: "s_splitBlockWidthT"; unit: "mm"; visible: dialog.crackIn([1]) }
                        Value { label: "裂片块高"; name: "s_splitBlockHightT"; unit: "mm"; visible: dialog.crackIn([1]) }
                    }
                }
                Group {
                    title: "激光参数"
                    visible: dialog.splitting
                    ColumnLayout {
                        spacing: 4
                        KComboBox {
                            objectName: "modleSeasmaPSO"
                            visible: dialog.crackIn([0])
                            caption: "出光模式"
                            model: ["标准PWM", "TPWM"]
                            currentIndex: dialog.entry("modleSeasmaPSOT", 0)
                            onActivated: function (i) { dialog.setCrackMode(i) }
                        }
                        Field {
                            label: "出光间距"; name: "seasmaDotPitchT"; unit: "um"
                            visible: dialog.crackIn([0]) && dialog.laserType !== 2 && dialog.crackTpwm
                        }
                        Derived {
                            label: "激光频率"; fieldName: "derivedCrackFrequency"
                            visible: dialog.crackIn([0]) && dialog.crackTpwm
                            value: dialog.derivedFrequency(dialog.entry("lineSpeed1T", 0), dialog.entry("seasmaDotPitchT", 0))
                        }
                        Field {
                            label: "功率系数"; name: "s_powerCoefficientT"; unit: "%"
                            visible: dialog.crackIn([0]) && dialog.laserType !== 2 && dialog.crackTpwm
                        }
                        Field {
                            label: "速度系数"; name: "s_speedCoefficientT"; unit: "%"
                            visible: dialog.crackIn([0]) && dialog.laserType !== 2 && dialog.crackTpwm
                        }
                        Field {
                            label: "重复频率"; name: "s_repetLaserFreqT"; unit: "kHz"; maxValue: 9000000
                            visible: dialog.crackIn([0]) && dialog.crackTpwm
                        }
                        Field {
                            label: "最低频率"; name: "c_lowestFrequencyT"; unit: "Hz"; minValue: 1; maxValue: 9000000
                            visible: dialog.crackIn([0]) && dialog.crackTpwm
                        }
                        Field {
                            label: "占空比"; name: "laserDuty1T"; unit: "%"; minValue: 1; maxValue: 100
                            visible: dialog.crackIn([0])
                        }
                        Field {
                            label: "激光频率"; name: "laserFreq1T"; unit: "Hz"; maxValue: 9000000
                            visible: dialog.crackIn([0]) && !dialog.crackTpwm
                        }
                        Field {
                            label: "burst"; name: "s_burstNumberT"; whole: true; unit: "个"; minValue: 1
                            visible: dialog.crackIn([0]) && dialog.laserType === 3
                        }
                        Field {
                            label: "开光延时"; name: "s_layerLaserOpenDelayT"; unit: "ms"; minValue: -900000
                            visible: dialog.crackIn([0])
                        }
                        Field { label: "关光延时"; name: "s_laserOffDelayT"; unit: "ms"; visible: dialog.crackIn([0]) }
                        Field { label: "激光功率"; name: "s_mM_laserPowerT"; unit: "%"; maxValue: 100; visible: dialog.crackIn([1]) }
                        Field {
                            label: "占空比"; name: "s_mM_laserDutyT"; unit: "%"; minValue: 1; maxValue: 100
                            visible: dialog.crackIn([1])
                        }
                        Field {
                            label: "激光频率"; name: "s_mM_laserFreqT"; unit: "Hz"; maxValue: 9000000
                            visible: dialog.crackIn([1])
                        }
                        Field {
                            label: "burst"; name: "s_mmBurstNumberT"; whole: true; unit: "个"; minValue: 1
                            visible: dialog.crackIn([1]) && dialog.laserType === 3
                        }
                        Field {
                            label: "开光延时"; name: "s_mM_layerLaserOpenDelayT"; unit: "us"; minValue: -900000
                            visible: dialog.crackIn([1])
                        }
                        Field { label: "关光延时"; name: "s_mM_laserOffDelayT"; unit: "us"; visible: dialog.crackIn([1]) }
                    }
                }

                // The speed curves of the shown layer, and the editor that changes them.
                Group {
                    objectName: "curveGroup"
                    title: "速度曲线"
                    ColumnLayout {
                        spacing: 4
                        Item {
                            id: thumbHost
                            objectName: "curveThumbnail"
                            Layout.preferredWidth: 280
                            Layout.preferredHeight: 200
                            readonly property var thumb: typeof curseThumView !== "undefined" ? curseThumView : null
                            Component.onCompleted: {
                                if (thumb !== null) {
                                    thumb.parent = thumbHost
                                    thumb.anchors.fill = thumbHost
                                }
                            }
                        }
                        KButton {
                            objectName: "curveEditorButton"
                            Layout.alignment: Qt.AlignRight
                            text: "速度曲线"
                            enabled: !!dialog.transientParent && typeof dialog.transientParent.hasDialog === "function"
                                     && dialog.transientParent.hasDialog("EditCurseChart.qml")
                            onClicked: dialog.openOther("EditCurseChart.qml")
                        }
                    }
                }
                // Ink removal.
                Group {
                    title: "运动控制参数"
                    visible: dialog.inkRemoval
                    ColumnLayout {
                        spacing: 4
                        Field { label: "除墨次数"; name: "inkRemovalNumberT"; whole: true; maxValue: 9999 }
                        Field { label: "速度"; name: "inkRemovalSpeedT"; unit: "mm/s" }
                        Field { label: "线加速度"; name: "inkRemovalLineAccelerateT"; unit: "mm/s^2" }
                        Field { label: "弧加速度"; name: "inkRemovalArcAccelerateT"; unit: "mm/s^2" }
                        Field {
                            label: "除墨高度"; name: "inkRemovalHeightT"; unit: "mm"; minValue: -900000
                            visible: dialog.copy("useAxisZT", false) === true
                        }
                    }
                }
                Group {
                    title: "激光参数"
                    visible: dialog.inkRemoval
                    ColumnLayout {
                        spacing: 4
                        // The pulse period is 1 / frequency: 0 Hz has none.
                        Field { label: "激光频率"; name: "inkRemovalFreqT"; unit: "Hz"; minValue: 1; maxValue: 9000000 }
                        Field { label: "占空比"; name: "inkRemovalDutyT"; unit: "%"; maxValue: 100 }
                        Field { label: "出光间距"; name: "inkRemovalDotPitchT"; unit: "um" }
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            enabled: dialog.editable
            spacing: 8
            KButton {
                objectName: "importButton"
                text: "导入"
                visible: dialog.currentIndex > 0 && dialog.process !== null
                onClicked: modifyFunciton.importParameter(dialog.layer)
            }
            KButton {
                objectName: "exportButton"
                text: "导出"
                visible: dialog.currentIndex > 0 && dialog.process !== null
                onClicked: dialog.process.exportProcessParameter(dialog.layer)
            }
            KButton {
                objectName: "copyButton"
                text: "复制"
                visible: dialog.currentIndex > 0 && dialog.layers !== null
                onClicked: dialog.layers.copyCurrentLayerPa(dialog.layer)
            }
            KButton {
                objectName: "pasteButton"
                text: "粘贴"
                visible: dialog.currentIndex > 0 && dialog.layers !== null
                onClicked: dialog.layers.translateLayerPaTo(dialog.layer)
            }
            KButton {
                objectName: "saveButton"
                text: "保存"
                enabled: avail.machineFree || !avail.inputSwitchesEdited
                onClicked: dialog.save()
            }
        }
    }
}
