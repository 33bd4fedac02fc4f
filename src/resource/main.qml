import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15
import QtQuick.Window 2.15

// The main window: ribbon, left tool bar, right panel, status bar, and between
// them the canvas above the message area; the dialogs are created hidden with
// the window and opened by their own open signals.
ApplicationWindow {
    id: mainWindow
    width: 960
    height: 720
    visible: false
    title: (cutter.appNames !== undefined ? cutter.appNames : Qt.application.name)
           + "                                           " + cutter.fileUrl

    // The ribbon reads it.
    property bool isMaximized: visibility === Window.Maximized
    // A job of the job controller or of the exchange table runs.
    readonly property bool systemRunning: cutter.isRunning === true
                                          || (typeof dualPlatform !== "undefined" && dualPlatform.isRunning === true)

    function round(d) {
        return Math.round(d * 1000) / 1000
    }

    // Calls an operation of a published service when the service offers it.
    function call(service, name) {
        if (service && typeof service[name] === "function")
            return service[name].apply(service, Array.prototype.slice.call(arguments, 2))
        return undefined
    }

    // The loader of a dialog document ("dialog:<document>"), or null.
    function dialogLoader(document) {
        var items = mainWindow.contentItem.children
        for (var i = 0; i < items.length; ++i) {
            if (items[i].objectName === "dialog:" + document)
                return items[i]
        }
        return null
    }
    // The dialog is loaded; buttons that open it are enabled by it.
    function hasDialog(document) {
        var loader = dialogLoader(document)
        return loader !== null && loader.item !== null
    }
    // Shows a dialog of the window; every button that opens one comes here.
    function openDialog(document) {
        var loader = dialogLoader(document)
        if (loader === null || loader.item === null)
            return false
        var dialog = loader.item
        if (typeof dialog.openWindow === "function")
            dialog.openWindow()
        else if (typeof dialog.open === "function")
            dialog.open()
        else
            dialog.visible = true
        return true
    }

    function undoRedoMark() {
        if (typeof addNewFunction !== "undefined")
            mainWindow.call(addNewFunction, "undo_redoMark")
    }

    onClosing: function (close) {
        if (systemRunning) {
            close.accepted = false
            var text = "系统正在运行过程中，不允许执行此操作"
            if (typeof warning !== "undefined")
                warning.showNoticeMessage(text)
            else
                console.info(text)
        }
    }

    Shortcut { sequences: [StandardKey.SelectAll]; onActivated: mainWindow.call(actionDispatch, "selectAll") }
    Shortcut { sequences: [StandardKey.Undo]; onActivated: { mainWindow.call(actionDispatch, "undo"); mainWindow.undoRedoMark() } }
    Shortcut { sequences: [StandardKey.Redo]; onActivated: { mainWindow.call(actionDispatch, "redo"); mainWindow.undoRedoMark() } }
    Shortcut { sequences: [StandardKey.Cancel]; onActivated: mainWindow.call(actionDispatch, "reset") }
    Shortcut { sequences: [StandardKey.Delete]; onActivated: mainWindow.call(actionDispatch, "eraseSelected") }

    ColumnLayout {
        anchors.fill: parent
        spacing: 0

        Loader {
            id: topLoader
            objectName: "ribbon"
            Layout.fillWidth: true
            Layout.preferredHeight: 120
        }

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 0

            Loader {
                id: leftLoader
                objectName: "leftBar"
                Layout.preferredWidth: 25
                Layout.fillHeight: true
            }

            SplitView {
                id: centreSplit
                Layout.fillWidth: true
                Layout.fillHeight: true
                orientation: Qt.Vertical

                Loader {
                    id: viewLoader
                    objectName: "mainView"
                    SplitView.fillWidth: true
                    SplitView.preferredHeight: leftLoader.height - 150
                    SplitView.minimumHeight: 100
                }
                Loader {
                    id: bottomLoader
                    objectName: "messageArea"
                    SplitView.fillWidth: true
                    SplitView.minimumHeight: 60
                }
            }

            Loader {
                id: rightLoader
                objectName: "rightPanel"
                Layout.preferredWidth: 300
                Layout.fillHeight: true
            }
        }

        Loader {
            id: statusLoader
            objectName: "statusBar"
            Layout.fillWidth: true
            Layout.preferredHeight: 30
        }
    }

    // The wiring between services, and the dialogs, created once with the
    // window and kept hidden until opened. Dialogs join as their functions do.
    Loader { source: "src/resource/Connector.qml" }
    Loader {
        objectName: "dialog:EditRegularArray.qml"
        source: "src/resource/EditRegularArray.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:EditScaleDialog.qml"
        source: "src/resource/EditScaleDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:EditRotationDialog.qml"
        source: "src/resource/EditRotationDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:HSParaSet.qml"
        active: typeof visionView !== "undefined"
        source: "src/resource/HSParaSet.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:EditTranslateDialog.qml"
        source: "src/resource/EditTranslateDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:EditMirrorDialog.qml"
        source: "src/resource/EditMirrorDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:EditShearDialog.qml"
        source: "src/resource/EditShearDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CraftLeadDialog.qml"
        source: "src/resource/CraftLeadDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CraftOffsetDialog.qml"
        source: "src/resource/CraftOffsetDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CraftRingCutDialog.qml"
        source: "src/resource/CraftRingCutDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CraftMicroLinkDialog.qml"
        source: "src/resource/CraftMicroLinkDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CraftManualMicroLinkDialog.qml"
        source: "src/resource/CraftManualMicroLinkDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:FlyingCutDialog.qml"
        source: "src/resource/FlyingCutDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CraftReverseAngleDialog.qml"
        source: "src/resource/CraftReverseAngleDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:SplineSmoothingDialog.qml"
        source: "src/resource/SplineSmoothingDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:DrawHatchDialog.qml"
        source: "src/resource/DrawHatchDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:MergeConnectirsDialog.qml"
        source: "src/resource/MergeConnectirsDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:BatchModificationDialog.qml"
        source: "src/resource/BatchModificationDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:StretchDialog.qml"
        source: "src/resource/StretchDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:PromptMessage.qml"
        source: "src/resource/PromptMessage.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:NearSortDialog.qml"
        source: "src/resource/NearSortDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:EditLayerSortDialog.qml"
        source: "src/resource/EditLayerSortDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CloseLineDialog.qml"
        source: "src/resource/CloseLineDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:ArcToPolyLineDialog.qml"
        source: "src/resource/ArcToPolyLineDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:EditCvtSmallToPointDialog.qml"
        source: "src/resource/EditCvtSmallToPointDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CraftDockedDialog.qml"
        source: "src/resource/CraftDockedDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:HeightControllerDialog.qml"
        source: "src/resource/HeightControllerDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:TestPatternDialog.qml"
        active: typeof addNewFunction !== "undefined"
        source: "src/resource/TestPatternDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:FocusAndHeighDebugDialog.qml"
        source: "src/resource/FocusAndHeighDebugDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:LaserStateDialog.qml"
        source: "src/resource/LaserStateDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:LaserEnalbeStateDialog.qml"
        source: "src/resource/LaserEnalbeStateDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:UserSelectDialog.qml"
        source: "src/resource/UserSelectDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:SelectMarkGroupDialog.qml"
        source: "src/resource/SelectMarkGroupDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:SetMoreMarkGroup.qml"
        active: typeof addNewFunction !== "undefined"
        source: "src/resource/SetMoreMarkGroup.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CircleFaceDialog.qml"
        active: typeof addNewFunction !== "undefined"
        source: "src/resource/CircleFaceDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:StatusAxisDialog.qml"
        source: "src/resource/StatusAxisDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CutRangeDialog.qml"
        active: typeof addNewFunction !== "undefined"
        source: "src/resource/CutRangeDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:LayerSettingDialog.qml"
        active: typeof addNewFunction !== "undefined"
        source: "src/resource/LayerSettingDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:EditCurseChart.qml"
        active: typeof curseModel !== "undefined" && typeof curseManager !== "undefined"
        source: "src/resource/EditCurseChart.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:OptimSettingDialog.qml"
        active: typeof addNewFunction !== "undefined"
        source: "src/resource/OptimSettingDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:LaserDialog.qml"
        active: typeof addNewFunction !== "undefined" && typeof laserAllTyep !== "undefined"
        source: "src/resource/LaserDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:StatusIODialog.qml"
        source: "src/resource/StatusIODialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:StatusExtendIODialog.qml"
        source: "src/resource/StatusExtendIODialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:MachineParamterDialog.qml"
        active: typeof addNewFunction !== "undefined"
        source: "src/resource/MachineParamterDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:MccCmdDialog.qml"
        source: "src/resource/MccCmdDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:UserSettingDialog.qml"
        active: typeof addNewFunction !== "undefined" && typeof machineSetting !== "undefined"
        source: "src/resource/UserSettingDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:GeneralIoNegativeDialog.qml"
        active: typeof addNewFunction !== "undefined"
        source: "src/resource/GeneralIoNegativeDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:VersionDialog.qml"
        source: "src/resource/VersionDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:SplitBlockDialog.qml"
        source: "src/resource/SplitBlockDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:OtherAxsiContryDialog.qml"
        source: "src/resource/OtherAxsiContryDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:AxsiOrientationDialog.qml"
        source: "src/resource/AxsiOrientationDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:SplineRepairDialog.qml"
        source: "src/resource/SplineRepairDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CirculateDialog.qml"
        source: "src/resource/CirculateDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:ModBusSerialPortDialog.qml"
        source: "src/resource/ModBusSerialPortDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:LaserRangingDialog.qml"
        source: "src/resource/LaserRangingDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:Mes.qml"
        source: "src/resource/Mes.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:ScanCodeGun.qml"
        source: "src/resource/ScanCodeGun.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:DualPlatformDialog.qml"
        source: "src/resource/DualPlatformDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:DualPlatMoreShetDialog.qml"
        source: "src/resource/DualPlatMoreShetDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:PositioningDetectionDialog.qml"
        active: typeof addNewFunction !== "undefined"
        source: "src/resource/PositioningDetectionDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:RollDialog.qml"
        source: "src/resource/RollDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:SearialPortDialog.qml"
        source: "src/resource/SearialPortDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:TcpIpCheckDialog.qml"
        source: "src/resource/TcpIpCheckDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:ErrorMeasureDialog.qml"
        source: "src/resource/ErrorMeasureDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:CheckSupportPointDialog.qml"
        source: "src/resource/CheckSupportPointDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }
    Loader {
        objectName: "dialog:VisionDialog.qml"
        active: typeof visionView !== "undefined"
        source: "src/resource/VisionDialog.qml"
        onLoaded: item.transientParent = mainWindow
    }

    // While the operator chooses a user, nothing else takes the mouse.
    Rectangle {
        objectName: "permissionVeil"
        anchors.fill: parent
        visible: cutter.setUserPermission === true
        color: "#88888888"
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons }
    }

    // Every change of the motor states checks the limit switches; they raise
    // no alarm while the axes search their home.
    Connections {
        target: typeof motionManager !== "undefined" ? motionManager : null
        ignoreUnknownSignals: true
        function onMotorStateChanged() { mainWindow.call(cutter, "getSoftLimitBitV") }
        function onHomingChanged() { cutter.limitAramFlag = motionManager.homing !== true }
    }

    // While the axes search their home, only the stop button reacts.
    Rectangle {
        objectName: "homingVeil"
        anchors.fill: parent
        visible: typeof motionManager !== "undefined" && motionManager.homing === true
        color: "#88888888"
        MouseArea { anchors.fill: parent; hoverEnabled: true; acceptedButtons: Qt.AllButtons }
        Button {
            objectName: "stopHomingButton"
            anchors.centerIn: parent
            width: 200
            height: 150
            text: "停止回零"
            font.pixelSize: 25
            onClicked: mainWindow.call(cutter, "stopSearchHome")
        }
    }

    Component.onCompleted: {
        topLoader.source = "src/resource/MainTop.qml"
        statusLoader.source = "src/resource/MainStatusBar.qml"
        leftLoader.source = "src/resource/MainLeft.qml"
        rightLoader.source = "src/resource/MainRight.qml"
        bottomLoader.source = "src/resource/MainBottom.qml"
        viewLoader.source = "src/resource/MainView.qml"
        // Where no window manager maximises (a bare X server), fill the screen anyway.
        mainWindow.x = Screen.virtualX
        mainWindow.y = Screen.virtualY
        mainWindow.width = Screen.desktopAvailableWidth
        mainWindow.height = Screen.desktopAvailableHeight
        mainWindow.showMaximized()
        // The idle lamp on, and the machine mark where the axes stand.
        if (typeof motionManager !== "undefined") {
            motionManager.setOutputPinState(3, true)
            motionManager.axisPosChanged()
        }
    }
}
