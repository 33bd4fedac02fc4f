import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

// The command ribbon: the strip that moves the window, the tabs with their
// pages of commands, and the alarm banner. Which command does what, and when
// it is enabled, is in the tables below (entries of KAvailability).
Rectangle {
    id: ribbon
    color: "#d6dbe9"

    property alias currentTab: tabs.currentIndex
    readonly property var window: ApplicationWindow.window
    readonly property alias avail: availability
    readonly property int layerCount: 17

    KAvailability {
        id: availability
        window: ribbon.window
    }

    function layerCaption(i) {
        return i === 0 ? "Mark层" : "工艺" + i
    }
    function layerColor(i) {
        var colors = avail.editor && avail.editor.layerColor !== undefined ? avail.editor.layerColor : []
        return i < colors.length ? colors[i] : "gray"
    }
    function layerFlag(list, i) {
        return list !== undefined && i < list.length && list[i] === true
    }
    readonly property string operation: avail.editor && typeof avail.editor.currentOperation === "string"
                                        ? avail.editor.currentOperation : ""

    function say(text) {
        if (avail.can("canvas", "notifyDrawInfo"))
            avail.canvas.notifyDrawInfo(text)
    }
    function repaint() {
        if (avail.can("canvas", "notifyUpdate"))
            avail.canvas.notifyUpdate()
    }

    // "节点编辑": on and off again.
    function toggleNodeEdit() {
        if (operation !== "nodeEdit") {
            say("节点编辑")
            avail.editor.currentOperation = "nodeEdit"
        } else {
            say("取消节点编辑")
            avail.editor.currentOperation = "select"
        }
        repaint()
    }

    // "图形拉伸": ends a stretch by the mouse, or asks how to stretch.
    function startStretch() {
        if (operation === "stretch") {
            say("取消图形拉伸")
            avail.editor.currentOperation = "select"
            avail.call("feature", "clearStretchParameter")
        } else {
            var answer = avail.notice.waitSelect(81920, "是否使用输入偏移参数拉伸图形")
            if (answer === 16384) {
                if (avail.has("job", "isHandleStretch"))
                    avail.job.isHandleStretch = true
                avail.call("feature", "getShapeStretcEnt")
                if (avail.has("job", "startRectangle"))
                    avail.job.startRectangle = Qt.point(0, 0)
                if (avail.has("job", "endRectangle"))
                    avail.job.endRectangle = Qt.point(0, 0)
                avail.openDialog("StretchDialog.qml")
            } else {
                say("图形拉伸")
                avail.editor.currentOperation = "stretch"
                avail.call("feature", "clearStretchParameter")
            }
        }
        repaint()
    }

    // "手动顺序": every cut entity awaits its number, given by clicks on the canvas.
    function startManualOrder() {
        say("手动设置序号：第一个序号为1")
        avail.editor.setAllEntityUnManualSort(true)
        if (avail.has("user", "manualOrderIndex"))
            avail.user.manualOrderIndex = 1
        avail.canvas.jumplineVisible = true
        avail.canvas.orderVisible = true
        avail.editor.currentOperation = "setEntityOrder"
        repaint()
    }

    // The page tables, in the order the controls stand.
    readonly property var fileCommands: [
        { text: "打开", service: "files", operation: "openCurrentFile" },
        { text: "导入", service: "editor", operation: "importEnts" },
        { text: "另存", service: "files", operation: "saveToOtherFile" },
        { text: "保存", service: "files", operation: "saveCurrentFile" },
        { text: "新建", service: "files", operation: "newFileFunction" }
    ]
    readonly property var selectCommands: [
        { text: "全选", service: "editor", operation: "selectAll" },
        { text: "反选", service: "editor", operation: "selectInverted" },
        { text: "相似", service: "editor", operation: "selectSame" },
        { text: "闭合", service: "editor", operation: "selectClosed" },
        { text: "非闭合", service: "editor", operation: "selectOpened" },
        { text: "选中已切", service: "editor", operation: "selectCutted" },
        { text: "选中未切", service: "editor", operation: "selectNoCutted" },
        { text: "取消", service: "editor", operation: "reset" },
        { text: "平行线", service: "editor", operation: "selectParallelLines" }
    ]
    readonly property var shapeCommands: {
        var names = ["点", "直线", "多段线", "样条线", "圆弧", "圆", "椭圆", "群组"]
        return names.map(function (name, i) {
            return { text: name, service: "editor", operation: "selectType", args: [i] }
        })
    }
    function layerCommands(operation) {
        var list = []
        for (var i = 0; i < layerCount; ++i)
            list.push({ text: layerCaption(i), color: layerColor(i), service: "editor", operation: operation, args: [i] })
        return list
    }
    readonly property var craftCommands: [
        { text: "选组", dialog: "SelectMarkGroupDialog.qml" },
        { text: "引线", dialog: "CraftLeadDialog.qml", rule: "selection" },
        { text: "阳切", service: "editor", operation: "positiveSelected", rule: "selection" },
        { text: "阴切", service: "editor", operation: "nagativeSelected", rule: "selection" },
        { text: "反向", service: "editor", operation: "reverseSelected", rule: "selection" },
        { text: "顺时针", service: "editor", operation: "cwSelected", rule: "selection" },
        { text: "逆时针", service: "editor", operation: "ccwSelected", rule: "selection" },
        { text: "补偿", dialog: "CraftOffsetDialog.qml", rule: "selection" },
        { text: "倒圆角", dialog: "CraftReverseAngleDialog.qml", rule: "selection" }
    ]
    readonly property var drawCommands: [
        { text: "撤销", service: "editor", operation: "undo", rule: "canUndo", then: [["feature", "undo_redoMark"]] },
        { text: "重做", service: "editor", operation: "redo", rule: "canRedo", then: [["feature", "undo_redoMark"]] },
        { text: "删除", service: "editor", operation: "eraseSelected", rule: "selection" },
        { text: "阵列", dialog: "EditRegularArray.qml", rule: "selection" },
        { text: "平移", dialog: "EditTranslateDialog.qml", rule: "selection" },
        { text: "尺寸", dialog: "EditScaleDialog.qml", rule: "selection" },
        { text: "旋转", dialog: "EditRotationDialog.qml", rule: "selection" },
        { text: "镜像", dialog: "EditMirrorDialog.qml", rule: "selection" },
        { text: "左对齐", service: "editor", operation: "alignToLeft", rule: "selection" },
        { text: "右对齐", service: "editor", operation: "alignToRight", rule: "selection" },
        { text: "上对齐", service: "editor", operation: "alignToTop", rule: "selection" },
        { text: "下对齐", service: "editor", operation: "alignToBottom", rule: "selection" },
        { text: "横对齐", service: "editor", operation: "alignToHorizontal", rule: "selection" },
        { text: "竖对齐", service: "editor", operation: "alignToVertical", rule: "selection" }
    ]
    readonly property var optimiseCommands: [
        { text: "合并多段线", service: "editor", operation: "mergePolyline", rule: "selection" },
        { text: "拆散多段线", service: "editor", operation: "splitPolyline", rule: "selection" },
        { text: "转化为点", dialog: "EditCvtSmallToPointDialog.qml", rule: "selection" },
        { text: "删除重复线", service: "editor", operation: "dropOverlap", rule: "selection" },
        { text: "删除微小段", service: "editor", operation: "dropTiny", rule: "selection" },
        { text: "样条转多段", service: "editor", operation: "splineToPolyline", rule: "selection" },
        { text: "圆弧转多段", dialog: "ArcToPolyLineDialog.qml", rule: "selection" },
        { text: "折断交叉线", service: "editor", operation: "splitIntersect", rule: "selection" },
        { text: "横线交叉微连", service: "editor", operation: "microJointIntersect", args: [true], rule: "selection" },
        { text: "竖线交叉微连", service: "editor", operation: "microJointIntersect", args: [false], rule: "selection" },
        { text: "闭合图形", dialog: "CloseLineDialog.qml", rule: "selection" },
        { text: "等距点转线", service: "editor", operation: "convertPointsToLines", rule: "selection" },
        { text: "优化设置", dialog: "OptimSettingDialog.qml" }
    ]
    readonly property var sortCommands: [
        { text: "从左到右", service: "editor", operation: "sortLeftToRight" },
        { text: "从右到左", service: "editor", operation: "sortRightToLeft" },
        { text: "从小到大", service: "editor", operation: "sortSmallToBig" },
        { text: "从大到小", service: "editor", operation: "sortBigToSmall" },
        { text: "从上到下", service: "editor", operation: "sortTopToBottom" },
        { text: "从下到上", service: "editor", operation: "sortBottomToTop" },
        { text: "从内到外", service: "editor", operation: "sortInToOut" },
        { text: "从外到内", service: "editor", operation: "sortOutToIn" },
        { text: "局部最近", dialog: "NearSortDialog.qml" },
        { text: "手动顺序", service: "editor", operation: "setAllEntityUnManualSort",
          handler: function () { ribbon.startManualOrder() } },
        { text: "图层排序", service: "editor", operation: "layerSort" },
        { text: "图层排序设置", dialog: "EditLayerSortDialog.qml" }
    ]
    readonly property var deviceCommands: [
        { text: "通用IO状态", dialog: "StatusIODialog.qml" },
        { text: "扩展IO状态", dialog: "StatusExtendIODialog.qml", shown: avail.customer === "bex_ra" },
        { text: "运动轴状态", dialog: "StatusAxisDialog.qml" },
        { text: "通用IO取反", dialog: "GeneralIoNegativeDialog.qml" },
        { text: "上传日志", service: "job", operation: "getMccLog", rule: "idle" },
        { text: "误差测定", dialog: "ErrorMeasureDialog.qml", rule: "idle" },
        { text: "Mcc命令", dialog: "MccCmdDialog.qml", rule: "editable" },
        { text: "激光控制", dialog: "LaserDialog.qml", rule: "editable" },
        { text: "激光状态", dialog: "LaserStateDialog.qml", rule: "editable",
          shown: !!avail.feature && avail.feature.laserTypeIndeT === 1 },
        { text: "调高器", dialog: "HeightControllerDialog.qml",
          shown: !!avail.job && avail.job.existHeightControl === true },
        { text: "焦点调试", dialog: "FocusAndHeighDebugDialog.qml", rule: "editable" },
        { text: "支撑点检测", dialog: "CheckSupportPointDialog.qml", rule: "idle", shown: avail.customer === "velmarosk" },
        { text: "通用轴调试", dialog: "OtherAxsiContryDialog.qml", rule: "editable" },
        { text: "平台参数设置", dialog: "CutRangeDialog.qml", rule: "editable" },
        { text: "电机参数配置", dialog: "MachineParamterDialog.qml", rule: "editable" },
        { text: "设备参数", dialog: "UserSettingDialog.qml", rule: "editable",
          shown: !!avail.machine && (avail.machine.currentMachineType === 0 || avail.machine.currentMachineType === 2) },
        { text: "TCP/IP通信", dialog: "TcpIpCheckDialog.qml", rule: "editable" },
        { text: "串口通信", dialog: "SearialPortDialog.qml", rule: "editable",
          shown: !!avail.job && avail.job.existTouchScreen === true },
        { text: "modbus通信", dialog: "ModBusSerialPortDialog.qml", rule: "editable" },
        { text: "激光测距", dialog: "LaserRangingDialog.qml", rule: "editable" },
        { text: "MES", dialog: "Mes.qml", rule: "editable" },
        { text: "扫码枪", dialog: "ScanCodeGun.qml", rule: "editable" }
    ]
    // The test pattern that calibrates the camera against the cut.
    readonly property var calibrationCommands: [
        { text: "校准图形", dialog: "TestPatternDialog.qml", rule: "editable" }
    ]
    readonly property var fitCommands: [
        { text: "适应全部", service: "canvas", operation: "fitAll", rule: "entities" },
        { text: "适应选择", service: "canvas", operation: "fitSelected", rule: "selection" },
        { text: "适应机床", service: "canvas", operation: "fitCutRange" }
    ]
    readonly property var quickSortCommands: [
        { text: "从左到右", service: "editor", operation: "sortLeftToRight", rule: "selection" },
        { text: "从下到上", service: "editor", operation: "sortBottomToTop", rule: "selection" },
        { text: "局部最近", service: "editor", operation: "sortNearest", rule: "selection" }
    ]
    readonly property var advancedCommands: [
        { text: "飞切", dialog: "FlyingCutDialog.qml", shown: !!avail.job && avail.job.verType === "" },
        { text: "球面设置", dialog: "CircleFaceDialog.qml" },
        { text: "群组", service: "editor", operation: "groupSelected" },
        { text: "拆散群组", service: "editor", operation: "breakupSelected" },
        { text: "填充", dialog: "DrawHatchDialog.qml", rule: "selection" },
        { text: "环切", dialog: "CraftRingCutDialog.qml", rule: "selection" },
        { text: "微连", dialog: "CraftMicroLinkDialog.qml", rule: "selection" },
        { text: "手动微连", dialog: "CraftManualMicroLinkDialog.qml", rule: "selection" },
        { text: "批量修改", dialog: "BatchModificationDialog.qml", rule: "single" },
        { text: "曲线平滑", dialog: "SplineSmoothingDialog.qml", rule: "selection" },
        { text: "曲线修复", dialog: "SplineRepairDialog.qml", rule: "selection" },
        { text: "合并相连线", dialog: "MergeConnectirsDialog.qml", rule: "selection" }
    ]
    readonly property var helpCommands: [
        { text: "版本信息", dialog: "VersionDialog.qml" },
        { text: "使用手册", service: "feature", operation: "openManual" },
        { text: "用户登入", dialog: "UserSelectDialog.qml" }
    ]

    // The strip: a drag moves the window, a double click maximises or restores it.
    Rectangle {
        id: strip
        objectName: "dragStrip"
        anchors.left: parent.left
        anchors.right: parent.right
        height: 30
        color: "#34405c"

        Label {
            anchors.left: parent.left
            anchors.leftMargin: 12
            anchors.verticalCenter: parent.verticalCenter
            color: "white"
            text: avail.editor && avail.editor.appVer !== undefined ? avail.editor.appVer : ""
        }

        MouseArea {
            id: dragArea
            anchors.fill: parent
            property point grab
            readonly property int keepOnScreen: 50 // pixels of the window above the screen's bottom

            onPressed: function (mouse) { grab = Qt.point(mouse.x, mouse.y) }
            onPositionChanged: function (mouse) {
                var w = ribbon.window
                if (!w)
                    return
                if (w.visibility === Window.Maximized) {
                    var oldWidth = w.width
                    w.showNormal()
                    // The grab point keeps its place along the narrower window.
                    grab = Qt.point(grab.x * w.width / oldWidth, grab.y)
                }
                var g = mapToGlobal(mouse.x, mouse.y)
                var origin = mapToItem(null, 0, 0)
                var nx = g.x - grab.x - origin.x
                var ny = g.y - grab.y - origin.y
                var bottom = w.screen.virtualY + w.screen.desktopAvailableHeight
                w.x = nx
                w.y = Math.min(ny, bottom - keepOnScreen)
            }
            onDoubleClicked: {
                var w = ribbon.window
                if (!w)
                    return
                if (w.visibility === Window.Maximized)
                    w.showNormal()
                else
                    w.showMaximized()
            }
        }
    }

    // Tabs, and the alarm right of them.
    TabBar {
        id: tabs
        objectName: "ribbonTabs"
        anchors.top: strip.bottom
        anchors.left: parent.left
        height: 28
        Repeater {
            model: ["常用", "绘图", "优化", "设备", "视图", "高级", "帮助"]
            TabButton {
                objectName: "tab:" + modelData
                text: modelData
                width: 72
            }
        }
    }
    Rectangle {
        objectName: "alarmBanner"
        anchors.top: strip.bottom
        anchors.left: tabs.right
        anchors.right: parent.right
        anchors.leftMargin: 8
        height: 28
        color: "white"
        visible: !!avail.job && avail.job.alarm === true
        Label {
            anchors.fill: parent
            anchors.leftMargin: 8
            verticalAlignment: Text.AlignVCenter
            elide: Text.ElideRight
            color: "red"
            font.bold: true
            font.pointSize: 14
            text: avail.job && avail.job.alarmInformation !== undefined ? avail.job.alarmInformation : ""
        }
    }

    StackLayout {
        id: pages
        anchors.top: tabs.bottom
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        currentIndex: tabs.currentIndex

        KRibbonPage {
            objectName: "page:常用"
            enabled: avail.editable
            KRibbonMenu {
                text: "最近"
                avail: availability
                entries: {
                    var files = avail.user && avail.user.recentFile !== undefined ? avail.user.recentFile : []
                    return files.filter(function (path) { return path !== "" }).map(function (path) {
                        return { text: path, tip: path, service: "files", operation: "recentlyOpenFile", args: [path] }
                    })
                }
                enabled: avail.can("files", "recentlyOpenFile")
            }
            Repeater {
                model: ribbon.fileCommands
                KRibbonButton { avail: availability; entry: modelData }
            }
            KRibbonMenu { text: "选择"; avail: availability; entries: ribbon.selectCommands }
            KRibbonMenu { text: "形状"; avail: availability; entries: ribbon.shapeCommands }
            KRibbonMenu { text: "选层"; avail: availability; entries: ribbon.layerCommands("selectLayer") }
            Repeater {
                model: ribbon.craftCommands
                KRibbonButton { avail: availability; entry: modelData }
            }
            KRibbonButton {
                avail: availability
                entry: ({ text: "节点编辑", handler: function () { ribbon.toggleNodeEdit() } })
                enabled: avail.has("editor", "currentOperation") && avail.can("canvas", "notifyDrawInfo")
                marked: ribbon.operation === "nodeEdit"
            }
            KRibbonButton {
                avail: availability
                entry: ({ text: "图形拉伸", handler: function () { ribbon.startStretch() } })
                enabled: avail.has("editor", "currentOperation") && avail.can("canvas", "notifyDrawInfo")
                         && avail.can("notice", "waitSelect")
                marked: ribbon.operation === "stretch" || (!!avail.job && avail.job.isHandleStretch === true)
            }
        }

        KRibbonPage {
            objectName: "page:绘图"
            enabled: avail.editable
            Repeater {
                model: ribbon.drawCommands
                KRibbonButton { avail: availability; entry: modelData }
            }
        }

        KRibbonPage {
            objectName: "page:优化"
            enabled: avail.editable
            Repeater {
                model: ribbon.optimiseCommands
                KRibbonButton { avail: availability; entry: modelData }
            }
            KRibbonMenu { text: "排序"; avail: availability; entries: ribbon.sortCommands }
            KCheckBox {
                objectName: "check:工艺顺序"
                text: "工艺顺序"
                enabled: avail.has("user", "sortByLayer")
                checked: !!avail.user && avail.user.sortByLayer === true
                onToggled: avail.user.sortByLayer = checked
            }
            KCheckBox {
                objectName: "check:不改方向"
                text: "不改方向"
                enabled: avail.has("user", "sortNoReverse")
                checked: !!avail.user && avail.user.sortNoReverse === true
                onToggled: avail.user.sortNoReverse = checked
            }
        }

        KRibbonPage {
            objectName: "page:设备"
            Repeater {
                model: ribbon.deviceCommands
                KRibbonButton { avail: availability; entry: modelData }
            }
            Repeater {
                model: ribbon.calibrationCommands
                KRibbonButton { avail: availability; entry: modelData }
            }
        }

        KRibbonPage {
            objectName: "page:视图"
            enabled: avail.editable
            KRibbonMenu {
                text: "显示图层"
                avail: availability
                entries: {
                    var list = ribbon.layerCommands("setLayerVisible")
                    var flags = avail.editor ? avail.editor.layerVisible : undefined
                    for (var i = 0; i < list.length; ++i) {
                        list[i].checkable = true
                        list[i].checked = ribbon.layerFlag(flags, i)
                        list[i].mirror = "layerVisible"
                    }
                    return list
                }
            }
            KRibbonMenu {
                text: "锁定图层"
                avail: availability
                entries: {
                    var list = ribbon.layerCommands("setLayerFrozen")
                    var flags = avail.editor ? avail.editor.layerFrozen : undefined
                    for (var i = 0; i < list.length; ++i) {
                        list[i].checkable = true
                        list[i].checked = ribbon.layerFlag(flags, i)
                        list[i].mirror = "layerFrozen"
                    }
                    return list
                }
            }
            Repeater {
                model: ribbon.fitCommands
                KRibbonButton { avail: availability; entry: modelData }
            }
            Repeater {
                model: [["显示起点", "startPointVisible"], ["显示方向", "arrowVisible"],
                        ["显示序号", "orderVisible"], ["显示路径", "jumplineVisible"]]
                KCheckBox {
                    objectName: "check:" + modelData[0]
                    text: modelData[0]
                    enabled: avail.has("canvas", modelData[1])
                    checked: !!avail.canvas && avail.canvas[modelData[1]] === true
                    onToggled: {
                        avail.canvas[modelData[1]] = checked
                        avail.call("canvas", "update")
                    }
                }
            }
            Repeater {
                model: [["允许拖动", "allowDragging"], ["Mark可选中", "allowSelectMark"]]
                KCheckBox {
                    objectName: "check:" + modelData[0]
                    text: modelData[0]
                    enabled: avail.has("job", modelData[1])
                    checked: !!avail.job && avail.job[modelData[1]] === true
                    onToggled: avail.job[modelData[1]] = checked
                }
            }
            RowLayout {
                objectName: "cutProgress"
                spacing: 2
                enabled: avail.can("editor", "setCutedBefore") && avail.has("canvas", "flattenCount")
                KButton {
                    text: "<"
                    implicitWidth: 28
                    implicitHeight: 28
                    autoRepeat: true
                    onClicked: progress.decrease()
                }
                Slider {
                    id: progress
                    objectName: "cutProgressSlider"
                    implicitWidth: 160
                    from: 0
                    to: avail.canvas && avail.canvas.flattenCount !== undefined ? Math.max(0, avail.canvas.flattenCount) : 0
                    stepSize: 1
                    onValueChanged: {
                        if (parent.enabled)
                            avail.editor.setCutedBefore(Math.round(value))
                    }
                }
                KButton {
                    text: ">"
                    implicitWidth: 28
                    implicitHeight: 28
                    autoRepeat: true
                    onClicked: progress.increase()
                }
            }
            Repeater {
                model: ribbon.quickSortCommands
                KRibbonButton { avail: availability; entry: modelData }
            }
        }

        KRibbonPage {
            objectName: "page:高级"
            enabled: avail.editable
            Repeater {
                model: ribbon.advancedCommands
                KRibbonButton { avail: availability; entry: modelData }
            }
        }

        KRibbonPage {
            objectName: "page:帮助"
            enabled: avail.idle
            Repeater {
                model: ribbon.helpCommands
                KRibbonButton { avail: availability; entry: modelData }
            }
        }
    }
}
