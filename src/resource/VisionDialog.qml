import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The vision dialog ("视觉定位"): the camera picture of the vision view with
// its cross-hair and recognition result, and beside it the camera, the
// recognition type, the user contour models, the picture settings, the lights,
// the marks, the test picture, the camera page and the positioning switches.
// The view item itself lives in C++; while the dialog is open it is placed
// into the picture area and repainted every 50 ms.
// The group "相机参数" edits the facade's copies of the page "visionView",
// loaded when the dialog opens and written to the view and its file by
// "保存参数"; every other control acts on the view at once.
KWindow {
    id: dialog
    objectName: "visionDialog"
    width: 1760
    height: 840
    titleText: "视觉定位"

    property var view: typeof visionView !== "undefined" ? visionView : null
    property var contours: typeof contourView !== "undefined" ? contourView : null
    property var motion: typeof motionManager !== "undefined" ? motionManager : null
    property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property bool idle: !(job !== null && job.isRunning === true)
    // A job runs or its thread still closes: the settings it reads wait.
    readonly property bool jobReading: job !== null && (job.isRunning === true
                                                        || ["加工中", "加工停止中"].indexOf(job.machineBusy) >= 0)
    // The marks: measuring, moving to them, the automatic location.
    property var locator: typeof modifyFunciton !== "undefined" ? modifyFunciton : null
    property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    property var user: typeof userSetting !== "undefined" ? userSetting : null
    readonly property bool locating: value("isAutoMarkLoc", false) === true
    // No job, table automation or other machine action holds the machine.
    readonly property bool machineFree: idle && !(table !== null && table.isRunning === true)
                                        && !(job !== null && typeof job.machineBusy === "string" && job.machineBusy !== "")
    readonly property var typeNames: ["圆", "十字", "模型", "图像中心", "L形", "三点圆", "边缘"]
    readonly property var makeNames: ["海康", "映美精", "大恒"]
    readonly property bool byLocator: value("byHexsight", true) === true
    // Per row a model box: the user model recognition with one model per mark.
    readonly property bool modelPerMark: value("typeIndex", 0) === 2 && value("useMuiltModel", false) === true

    onOpenWindow: if (facade !== null) facade.openWindowLoadSetUp("visionView")

    function value(name, fallback) {
        return view !== null && view[name] !== undefined ? view[name] : fallback
    }
    function setValue(name, v) {
        if (view !== null)
            view[name] = v
    }
    // A job, an identification, a travel or the automation runs: what an
    // identification reads (the zero, the camera's offsets) waits.
    readonly property bool identificationReading: job !== null && typeof job.tableSwitchBusy === "string"
                                                  && job.tableSwitchBusy !== ""
    // The settings a running job reads again go through the facade's entries.
    function settingFree(name) {
        return facade !== null && !(jobReading && facade.readByJob(name))
               && !(identificationReading && facade.readByIdentification(name))
    }
    function setSetting(name, v) {
        return facade !== null && facade.setJobSetting(name, v)
    }
    function runSetting(name, args) {
        return facade !== null && facade.runJobSetting(name, args === undefined ? [] : args)
    }
    function locate(name) {
        if (locator !== null && typeof locator[name] === "function")
            return locator[name].apply(locator, Array.prototype.slice.call(arguments, 1))
        return undefined
    }
    function facadeList(name) {
        return facade !== null && facade[name] !== undefined ? facade[name] : []
    }
    // The group id of mark index: the groups hold consecutive runs of marks.
    // The row caption of mark index: its group, a dash and its place in the group.
    function markLabel(index) {
        var places = facadeList("markIndexs")
        return markGroup(index) + "-" + ((index < places.length ? places[index] : index) + 1)
    }
    // "计算偏移量": the camera offset as the relative zero less where the head stands.
    function takeOffsets() {
        if (facade === null || user === null || motion === null)
            return
        var zero = user.currentRelativeZero
        facade.offsetXT = facade.getFixedN(zero.x - motion.currentX, 3)
        facade.offsetYT = facade.getFixedN(zero.y - motion.currentY, 3)
    }
    function markGroup(index) {
        var groups = facadeList("groupN"), counts = facadeList("markGroupN")
        var first = 0
        for (var g = 0; g < counts.length; ++g) {
            if (index < first + counts[g])
                return groups[g]
            first += counts[g]
        }
        return 0
    }
    function call(name) {
        if (view !== null && typeof view[name] === "function")
            return view[name].apply(view, Array.prototype.slice.call(arguments, 1))
        return undefined
    }
    // A picture setting: the property and the camera's operation together.
    function picture(name, operation, v) {
        setValue(name, v)
        call(operation, v)
    }
    function placeView() {
        if (view === null)
            return
        view.parent = pictureArea
        view.x = 0
        view.y = 0
        view.width = Qt.binding(function () { return pictureArea.width })
        view.height = Qt.binding(function () { return pictureArea.height })
        view.fillColor = "transparent"
        view.fitAll()
    }

    // The contour view shows the current user model in the preview frame.
    function placePreview() {
        if (contours === null)
            return
        contours.parent = previewArea
        contours.x = 0
        contours.y = 0
        contours.width = Qt.binding(function () { return previewArea.width })
        contours.height = Qt.binding(function () { return previewArea.height })
        contours.update()
    }

    onVisibleChanged: if (visible) { placeView(); placePreview() }
    Component.onDestruction: {
        if (view !== null && view.parent === pictureArea)
            view.parent = null
        if (contours !== null && contours.parent === previewArea)
            contours.parent = null
    }

    // The picture fits the area whenever the view placed there changes size.
    Connections {
        target: dialog.view
        function onWidthChanged() { if (dialog.visible) dialog.view.fitAll() }
        function onHeightChanged() { if (dialog.visible) dialog.view.fitAll() }
    }

    Timer {
        interval: 50
        repeat: true
        running: dialog.visible && dialog.view !== null
        onTriggered: dialog.view.update()
    }

    component Setting: RowLayout {
        id: setting
        property string label: ""
        property real number: 0
        property int decimals: 0
        property real from: 0
        property real to: 100000
        property int labelWidth: 56
        signal edited(real v)
        spacing: 4
        Label { text: setting.label; Layout.preferredWidth: setting.labelWidth }
        TextField {
            objectName: setting.objectName.length > 0 ? setting.objectName + ":field" : ""
            Layout.fillWidth: true
            selectByMouse: true
            text: Number(setting.number).toFixed(setting.decimals)
            validator: DoubleValidator { bottom: setting.from; top: setting.to; decimals: setting.decimals }
            onEditingFinished: {
                setting.edited(parseFloat(text))
                // What the setting holds now, also when its entry refused the edit.
                text = Qt.binding(function () { return Number(setting.number).toFixed(setting.decimals) })
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 10
        anchors.topMargin: 34
        spacing: 10

        Rectangle {
            id: pictureFrame
            Layout.fillWidth: true
            Layout.fillHeight: true
            color: "#202020"
            border.color: "#9aa2b1"
            clip: true

            Item {
                id: pictureArea
                objectName: "visionPictureArea"
                anchors.fill: parent
                anchors.margins: 1
            }

            MouseArea {
                id: pointer
                anchors.fill: pictureArea
                acceptedButtons: Qt.LeftButton | Qt.MiddleButton | Qt.RightButton
                property point last
                property bool panning: false
                onWheel: function (wheel) {
                    if (dialog.view === null)
                        return
                    var at = Qt.point(wheel.x, wheel.y)
                    if (wheel.angleDelta.y > 0)
                        dialog.view.zoomIn(at)
                    else if (wheel.angleDelta.y < 0)
                        dialog.view.zoomOut(at)
                }
                onPressed: function (mouse) {
                    last = Qt.point(mouse.x, mouse.y)
                    panning = mouse.button === Qt.MiddleButton
                    // The right button picks a measuring point of the picture.
                    if (mouse.button === Qt.RightButton && dialog.view !== null && dialog.facade !== null) {
                        dialog.facade.setcurrentCameraP(dialog.view.screenToWorld(Qt.point(mouse.x, mouse.y)))
                        pointMenu.popup()
                    }
                }
                onPositionChanged: function (mouse) {
                    if (dialog.view === null)
                        return
                    if (panning) {
                        dialog.view.pan(Qt.point(mouse.x - last.x, mouse.y - last.y))
                        last = Qt.point(mouse.x, mouse.y)
                    } else if (dialog.value("enableEditCircle", false)) {
                        var w = dialog.view.screenToWorld(Qt.point(mouse.x, mouse.y))
                        var c = dialog.view.cirCenter
                        var r = Math.sqrt((w.x - c.x) * (w.x - c.x) + (w.y - c.y) * (w.y - c.y))
                        dialog.view.adjustRadius = Math.round(r * 100) / 100
                    }
                }
                onReleased: panning = false
                onClicked: function (mouse) {
                    if (dialog.view === null || mouse.button !== Qt.LeftButton || dialog.value("enableEditCircle", false))
                        return
                    var state = dialog.view.listenState
                    dialog.view.detectStatus(state, dialog.view.screenToWorld(Qt.point(mouse.x, mouse.y)))
                    dialog.view.listenState = dialog.view.listenState + 1
                }
                onDoubleClicked: function (mouse) {
                    if (dialog.view !== null && dialog.value("enableEditCircle", false))
                        dialog.view.drawBackAll()
                }
            }

            Menu {
                id: pointMenu
                objectName: "visionPointMenu"
                MenuItem {
                    objectName: "visionStartPoint"
                    text: "起始点"
                    onTriggered: dialog.facade.setCameraStartP()
                }
                MenuItem {
                    objectName: "visionEndPoint"
                    text: "终点"
                    onTriggered: dialog.facade.setCameraEndP()
                }
            }
        }

        // Three side columns, so that every control shows at the window's
        // height; the view still scrolls should a font make them taller.
        ScrollView {
            Layout.preferredWidth: 930
            Layout.fillHeight: true
            clip: true
            contentWidth: availableWidth

            RowLayout {
                width: parent.width
                spacing: 10

                ColumnLayout {
                    Layout.preferredWidth: 300
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 6

                    GroupBox {
                        title: "相机"
                        Layout.fillWidth: true
                        ColumnLayout {
                            anchors.fill: parent
                            ComboBox {
                                id: cameraList
                                objectName: "visionCameraList"
                                Layout.fillWidth: true
                                model: dialog.value("cameraName", [])
                                currentIndex: count > 0 ? Math.min(dialog.value("cameraIndex", 0), count - 1) : -1
                                enabled: dialog.settingFree("cameraIndex")
                                onActivated: function (index) { dialog.setSetting("cameraIndex", index) }
                            }
                            GridLayout {
                                columns: 3
                                Layout.fillWidth: true
                                Button {
                                    text: "打开"
                                    Layout.fillWidth: true
                                    onClicked: dialog.call("connectByIndex", cameraList.currentIndex, false, true)
                                }
                                Button {
                                    text: "关闭"
                                    Layout.fillWidth: true
                                    onClicked: dialog.call("connectByIndex", cameraList.currentIndex, false, false)
                                }
                                Button {
                                    text: "重新连接"
                                    Layout.fillWidth: true
                                    enabled: dialog.idle
                                    onClicked: dialog.call("reconnect")
                                }
                            }
                            CheckBox {
                                text: "显示全部相机"
                                checked: dialog.value("showAllCamera", false)
                                onToggled: dialog.setValue("showAllCamera", checked)
                            }
                        }
                    }

                    GroupBox {
                        title: "识别"
                        Layout.fillWidth: true
                        ColumnLayout {
                            anchors.fill: parent
                            ComboBox {
                                objectName: "visionTypeList"
                                Layout.fillWidth: true
                                model: dialog.typeNames
                                currentIndex: dialog.value("typeIndex", 0)
                                enabled: dialog.settingFree("typeIndex")
                                onActivated: function (index) {
                                    dialog.setSetting("typeIndex", index)
                                    currentIndex = Qt.binding(function () { return dialog.value("typeIndex", 0) })
                                }
                            }
                            RowLayout {
                                objectName: "visionRefresh"
                                enabled: dialog.settingFree("refreshIndex")
                                RadioButton {
                                    text: "仅取图"
                                    checked: dialog.value("refreshIndex", 1) === 0
                                    onToggled: if (checked) dialog.setSetting("refreshIndex", 0)
                                }
                                RadioButton {
                                    text: "取图识别"
                                    checked: dialog.value("refreshIndex", 1) === 1
                                    onToggled: if (checked) dialog.setSetting("refreshIndex", 1)
                                }
                            }
                            GridLayout {
                                columns: 2
                                CheckBox {
                                    text: "标尺"
                                    checked: dialog.value("hasRuler", false)
                                    onToggled: dialog.setValue("hasRuler", checked)
                                }
                                CheckBox {
                                    text: "识别信息"
                                    checked: dialog.value("showVisionInfo", false)
                                    onToggled: dialog.setValue("showVisionInfo", checked)
                                }
                                CheckBox {
                                    text: "三点定圆"
                                    checked: dialog.value("enableThreePoinToCircle", false)
                                    onToggled: {
                                        dialog.setValue("enableThreePoinToCircle", checked)
                                        dialog.setValue("listenState", 1)
                                    }
                                }
                                CheckBox {
                                    text: "编辑圆"
                                    enabled: dialog.value("enableThreePoinToCircle", false)
                                    checked: dialog.value("enableEditCircle", false)
                                    onToggled: dialog.setValue("enableEditCircle", checked)
                                }
                            }
                            Label {
                                visible: dialog.value("enableThreePoinToCircle", false)
                                text: "半径: " + Number(dialog.value("adjustRadius", 0)).toFixed(2) + " px"
                            }
                        }
                    }

                    GroupBox {
                        title: "模型"
                        Layout.fillWidth: true
                        ColumnLayout {
                            anchors.fill: parent
                            Rectangle {
                                Layout.fillWidth: true
                                Layout.preferredHeight: 110
                                color: "#202020"
                                border.color: "#9aa2b1"
                                Item {
                                    id: previewArea
                                    objectName: "visionModelPreview"
                                    anchors.fill: parent
                                    anchors.margins: 1
                                }
                            }
                            ComboBox {
                                id: modelList
                                objectName: "visionModelList"
                                Layout.fillWidth: true
                                model: dialog.contours !== null ? dialog.contours.contourNames : []
                                currentIndex: dialog.contours !== null ? dialog.contours.contourNames.indexOf(dialog.contours.currentName) : -1
                                enabled: dialog.settingFree("currentName")
                                onActivated: function (index) {
                                    dialog.setSetting("currentName", textAt(index))
                                    currentIndex = Qt.binding(function () {
                                        return dialog.contours !== null ? dialog.contours.contourNames.indexOf(dialog.contours.currentName) : -1
                                    })
                                }
                            }
                            GridLayout {
                                columns: 2
                                Layout.fillWidth: true
                                Button {
                                    objectName: "visionModelRemove"
                                    text: "删除模型"
                                    Layout.fillWidth: true
                                    enabled: dialog.contours !== null && dialog.contours.currentName !== ""
                                             && dialog.settingFree("removeModel")
                                    onClicked: dialog.runSetting("removeModel", [dialog.contours.currentName])
                                }
                                Button {
                                    objectName: "visionStandardModel"
                                    text: "标准模型"
                                    Layout.fillWidth: true
                                    // A circle or a cross of the mark settings' size.
                                    enabled: (dialog.value("typeIndex", 0) === 0 || dialog.value("typeIndex", 0) === 1)
                                             && dialog.settingFree("genNormal")
                                    onClicked: dialog.runSetting("genNormal")
                                }
                            }
                        }
                    }

                }

                ColumnLayout {
                    Layout.preferredWidth: 300
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 6

                    GroupBox {
                        title: "图像"
                        Layout.fillWidth: true
                        ColumnLayout {
                            anchors.fill: parent
                            Setting {
                                label: "曝光"
                                number: dialog.value("exposure", 5000)
                                onEdited: function (v) { dialog.picture("exposure", "setExposure", v) }
                            }
                            Setting {
                                label: "增益"
                                number: dialog.value("gain", 1)
                                decimals: 2
                                onEdited: function (v) { dialog.picture("gain", "setGain", v) }
                            }
                            Setting {
                                label: "伽马"
                                number: dialog.value("gamma", 2.2)
                                decimals: 2
                                from: 0.01
                                to: 10
                                onEdited: function (v) { dialog.picture("gamma", "setGamma", v) }
                            }
                            Setting {
                                label: "对比度"
                                number: dialog.value("contrast", 10)
                                onEdited: function (v) { dialog.picture("contrast", "setContrast", Math.round(v)) }
                            }
                            Setting {
                                label: "亮度"
                                number: dialog.value("brightness", 10)
                                onEdited: function (v) { dialog.picture("brightness", "setBrightness", Math.round(v)) }
                            }
                        }
                    }

                    GroupBox {
                        title: "光源"
                        Layout.fillWidth: true
                        GridLayout {
                            anchors.fill: parent
                            columns: 2
                            Button {
                                text: dialog.value("rightIsOpen", false) ? "关光源1" : "开光源1"
                                Layout.fillWidth: true
                                enabled: dialog.motion !== null
                                onClicked: {
                                    var on = !dialog.value("rightIsOpen", false)
                                    dialog.motion.getResponse(on ? "EPWM OPEN" : "EPWM CLOSE")
                                    dialog.setValue("rightIsOpen", on)
                                }
                            }
                            Setting {
                                label: "亮度%"
                                to: 100
                                number: dialog.value("visionRightValue", 0)
                                onEdited: function (v) {
                                    dialog.setValue("visionRightValue", v)
                                    dialog.call("regulateRight")
                                }
                            }
                            Button {
                                text: dialog.value("lightControl", false) ? "关光源2" : "开光源2"
                                Layout.fillWidth: true
                                enabled: dialog.motion !== null
                                onClicked: {
                                    var on = !dialog.value("lightControl", false)
                                    dialog.motion.getResponse(on ? "EPWM2 OPEN" : "EPWM2 CLOSE")
                                    dialog.setValue("lightControl", on)
                                }
                            }
                            Setting {
                                label: "亮度%"
                                to: 100
                                number: dialog.value("visionRightValue2", 0)
                                onEdited: function (v) {
                                    dialog.setValue("visionRightValue2", v)
                                    dialog.call("lightControlFunc")
                                }
                            }
                        }
                    }

                    GroupBox {
                        title: "Mark点"
                        Layout.fillWidth: true
                        ColumnLayout {
                            anchors.fill: parent
                            Repeater {
                                objectName: "visionMarkRows"
                                model: dialog.facadeList("theoryNew").length
                                delegate: RowLayout {
                                    id: markRow
                                    property point measured: dialog.facadeList("actualNew")[index] || Qt.point(0, 0)
                                    spacing: 4
                                    Label {
                                        objectName: "visionMarkLabel:" + index
                                        text: dialog.markLabel(index)
                                        Layout.preferredWidth: 44
                                    }
                                    Label {
                                        Layout.fillWidth: true
                                        text: markRow.measured.x.toFixed(3) + ", " + markRow.measured.y.toFixed(3)
                                        color: dialog.value("markIndex", -1) === index ? "#1e6fd9" : palette.text
                                    }
                                    ComboBox {
                                        objectName: "visionMarkModel:" + index
                                        visible: dialog.modelPerMark
                                        Layout.preferredWidth: 90
                                        model: dialog.contours !== null ? dialog.contours.contourNames : []
                                        currentIndex: dialog.facadeList("modelNumb")[index] !== undefined
                                                      ? dialog.facadeList("modelNumb")[index] : -1
                                        // A binding is written into the mark: an edit.
                                        enabled: dialog.settingFree("setCurrentModelN") && dialog.drawingEditable
                                        onActivated: function (chosen) { dialog.runSetting("setCurrentModelN", [index, chosen]) }
                                    }
                                    Button {
                                        text: "识别"
                                        enabled: dialog.machineFree && !dialog.locating
                                        onClicked: dialog.locate("handleIdentifyAt", index, dialog.markGroup(index), true)
                                    }
                                    Button {
                                        text: "移动"
                                        enabled: dialog.machineFree && !dialog.locating
                                        onClicked: dialog.locate("moveTo", index)
                                    }
                                }
                            }
                            GridLayout {
                                columns: 2
                                Layout.fillWidth: true
                                Button {
                                    objectName: "visionAutoIdentify"
                                    text: dialog.locating ? "停止识别" : "自动识别"
                                    Layout.fillWidth: true
                                    enabled: dialog.locating || dialog.machineFree
                                    onClicked: {
                                        if (dialog.locating)
                                            dialog.locate("finishAutoIdentify")
                                        else if (dialog.facade !== null)
                                            dialog.facade.autoIdentifyAtCameraHeight()
                                    }
                                }
                            }
                        }
                    }

                    GridLayout {
                        Layout.fillWidth: true
                        columns: 2
                        Button {
                            objectName: "visionTestImage"
                            text: "测试图片"
                            Layout.fillWidth: true
                            enabled: dialog.settingFree("openTestFile")
                            onClicked: dialog.runSetting("openTestFile")
                        }
                        Button { text: "导出图片"; Layout.fillWidth: true; onClicked: dialog.call("saveImage") }
                        Button { text: "适应窗口"; Layout.fillWidth: true; onClicked: dialog.call("fitAll") }
                        Button {
                            objectName: "visionCreateModel"
                            text: "生成模型"
                            Layout.fillWidth: true
                            enabled: dialog.settingFree("createModel")
                            onClicked: dialog.runSetting("createModel")
                        }
                        Button {
                            objectName: "openHsParaSet"
                            text: "定位参数"
                            Layout.fillWidth: true
                            enabled: !!dialog.transientParent && typeof dialog.transientParent.hasDialog === "function"
                                     && dialog.transientParent.hasDialog("HSParaSet.qml")
                            onClicked: dialog.transientParent.openDialog("HSParaSet.qml")
                        }
                        Button { objectName: "visionToolKits"; text: "工具集"; Layout.fillWidth: true; onClicked: dialog.call("openVTK") }
                        Button { text: "关闭"; Layout.fillWidth: true; Layout.columnSpan: 2; onClicked: dialog.closeWindow() }
                    }
                }

                ColumnLayout {
                    Layout.preferredWidth: 300
                    Layout.fillWidth: true
                    Layout.alignment: Qt.AlignTop
                    spacing: 6

                    // The page's copies: they reach the view with "保存参数".
                    GroupBox {
                        objectName: "visionPageGroup"
                        title: "相机参数"
                        Layout.fillWidth: true
                        ColumnLayout {
                            anchors.fill: parent
                            spacing: 2
                            KPositionField { label: "宽"; name: "imgWidthT"; whole: true; unit: "pix"; labelWidth: 64; minValue: 0 }
                            KPositionField { label: "高"; name: "imgHeightT"; whole: true; unit: "pix"; labelWidth: 64; minValue: 0 }
                            KPositionField { label: "比值"; name: "pixelsPerMMT"; unit: "pix/mm"; labelWidth: 64; minValue: 0 }
                            RowLayout {
                                Button {
                                    objectName: "visionPixelScale"
                                    text: "计算像素比"
                                    enabled: dialog.machineFree && !dialog.locating
                                    onClicked: dialog.locate("calculatePixelsPerMMTT")
                                }
                                KCopyCheckBox {
                                    id: calibrated
                                    text: "自动"
                                    name: "handlePixelsPerMMTT"
                                    clears: ["pixelsPerMMTNoCutT"]
                                }
                                KCopyCheckBox {
                                    text: "不切割"
                                    name: "pixelsPerMMTNoCutT"
                                    enabled: calibrated.checked
                                }
                            }
                            KPositionField { label: "X偏移"; name: "offsetXT"; unit: "mm"; labelWidth: 64 }
                            KPositionField { label: "Y偏移"; name: "offsetYT"; unit: "mm"; labelWidth: 64 }
                            RowLayout {
                                Button {
                                    objectName: "visionTakeOffsets"
                                    text: "计算偏移量"
                                    enabled: dialog.machineFree && !dialog.locating
                                    onClicked: dialog.takeOffsets()
                                }
                                // The zero where the camera looks: the head's place plus the offsets.
                                Button {
                                    objectName: "visionCameraZero"
                                    text: "相机为零点"
                                    enabled: dialog.motion !== null && dialog.settingFree("相机为零点")
                                    onClicked: dialog.runSetting("相机为零点", [Qt.point(
                                        dialog.motion.currentX + dialog.facade.offsetXT,
                                        dialog.motion.currentY + dialog.facade.offsetYT)])
                                }
                            }
                            KPositionField { label: "识别时间"; name: "identifyWaitTimeT"; unit: "ms"; labelWidth: 64; minValue: 0 }
                            KCopyCheckBox { text: "不启用涨缩"; name: "useStackShrinkageT" }
                            KPositionField {
                                label: "长度"
                                name: "crossSizeT"
                                unit: "mm"
                                labelWidth: 64
                                minValue: 0
                                visible: dialog.value("typeIndex", 0) === 1 && !dialog.byLocator
                            }
                            Button {
                                objectName: "visionSavePage"
                                text: "保存参数"
                                Layout.fillWidth: true
                                // Neither a job, an identification, a travel nor the automation measures
                                // with them; the selected marks take them, an edit.
                                enabled: dialog.settingFree("保存参数") && dialog.drawingEditable
                                // The marks take the page's values only once they are saved.
                                onClicked: {
                                    if (dialog.facade !== null && dialog.facade.saveSetUp("visionView") === true)
                                        dialog.locate("setCurrentMarkParame")
                                }
                            }
                        }
                    }

                    // These act on the view at once.
                    GroupBox {
                        objectName: "visionSwitchGroup"
                        title: "定位设置"
                        Layout.fillWidth: true
                        ColumnLayout {
                            anchors.fill: parent
                            spacing: 2
                            CheckBox {
                                objectName: "visionUseAutoResult"
                                text: "应用自动结果"
                                checked: dialog.value("useAutoResult", false)
                                enabled: dialog.settingFree("useAutoResult")
                                onToggled: {
                                    // The job keeps the last positioning: it does not locate again.
                                    if (dialog.setSetting("useAutoResult", checked) && checked)
                                        dialog.setSetting("autoLocate", false)
                                    checked = Qt.binding(function () { return dialog.value("useAutoResult", false) })
                                }
                            }
                            RowLayout {
                                CheckBox {
                                    objectName: "visionLengthSearch"
                                    text: "九宫格搜索"
                                    checked: dialog.value("useLengthSearch", false)
                                    enabled: dialog.settingFree("useLengthSearch")
                                    onToggled: {
                                        dialog.setSetting("useLengthSearch", checked)
                                        checked = Qt.binding(function () { return dialog.value("useLengthSearch", false) })
                                    }
                                }
                                Setting {
                                    objectName: "visionSearchLength"
                                    label: "步距 mm"
                                    labelWidth: 72
                                    decimals: 3
                                    number: dialog.value("searchLength", 0)
                                    enabled: dialog.settingFree("searchLength")
                                    onEdited: function (v) { dialog.setSetting("searchLength", v) }
                                }
                            }
                            CheckBox {
                                objectName: "visionModelPerMark"
                                text: "启用绑定模型"
                                checked: dialog.value("useMuiltModel", false)
                                enabled: dialog.settingFree("useMuiltModel")
                                onToggled: {
                                    dialog.setSetting("useMuiltModel", checked)
                                    checked = Qt.binding(function () { return dialog.value("useMuiltModel", false) })
                                }
                            }
                            CheckBox {
                                objectName: "visionNoCamera"
                                text: "禁用相机"
                                enabled: dialog.facade !== null
                                checked: dialog.value("noUseCamera", false)
                                onToggled: {
                                    dialog.facade.noticeRestart(checked)
                                    checked = Qt.binding(function () { return dialog.value("noUseCamera", false) })
                                }
                            }
                            RowLayout {
                                Label { text: "相机品牌"; Layout.preferredWidth: 112 }
                                ComboBox {
                                    objectName: "visionCameraMake"
                                    Layout.fillWidth: true
                                    model: dialog.makeNames
                                    currentIndex: dialog.value("cameraTypeIndex", 0)
                                    // Both: the make is made from the second at the next connection.
                                    onActivated: function (index) {
                                        dialog.setValue("cameraSwitchIndex", index)
                                        dialog.setValue("cameraTypeIndex", index)
                                    }
                                }
                            }
                            RowLayout {
                                Label { text: "识别方式"; Layout.preferredWidth: 112 }
                                ComboBox {
                                    objectName: "visionEngine"
                                    Layout.fillWidth: true
                                    model: ["定位工具", "OpenCV"]
                                    currentIndex: dialog.byLocator ? 0 : 1
                                    enabled: dialog.settingFree("byHexsight")
                                    onActivated: function (index) {
                                        dialog.setSetting("byHexsight", index === 0)
                                        currentIndex = Qt.binding(function () { return dialog.byLocator ? 0 : 1 })
                                    }
                                }
                            }
                            Setting {
                                objectName: "visionTolerance"
                                label: "容差 %"
                                labelWidth: 112
                                decimals: 1
                                number: dialog.value("tolerance", 10)
                                enabled: dialog.settingFree("tolerance")
                                onEdited: function (v) { dialog.setSetting("tolerance", v) }
                            }
                            Setting {
                                objectName: "visionMarkRadius"
                                // The locator takes the mark's radius, OpenCV its diameter.
                                label: dialog.byLocator ? "Mark半径 mm" : "Mark直径 mm"
                                labelWidth: 112
                                decimals: 3
                                number: dialog.value("cmRadius", 1)
                                enabled: dialog.settingFree("cmRadius")
                                onEdited: function (v) { dialog.setSetting("cmRadius", v) }
                            }
                        }
                    }
                }
            }
        }
    }
}
