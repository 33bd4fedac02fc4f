import QtQuick 2.15

// Reactions of one service to another. Services join here as they are built.
Item {
    // The question protocol: a worker thread's question arrives here queued, on
    // the GUI thread, which shows the box; the answer goes back through the
    // warning service, where the worker waits for it.
    Connections {
        target: typeof warning !== "undefined" ? warning : null
        ignoreUnknownSignals: true
        function onNotifyBoxYes(text) { warning.showMessageBoxYes(text) }
        function onNotifyBoxYesNo(text) { warning.showMessageBoxYesNo(text) }
        function onNotifyBoxYesNoOther(text, button1, button2, button3) {
            warning.showMessageBoxYesNoOther(text, button1, button2, button3)
        }
        function onNotifyNoticeMessage(text) { warning.showNoticeMessage(text) }
    }

    // The layer page's functions follow the fitted options; the chosen one
    // keeps its name where it can, else the page falls back to cutting.
    readonly property bool layerFunctions: typeof cutter.functionNameChangeS === "function"
    function keepLayerFunction() {
        var count = cutter.functionName.length
        if (cutter.layerFunctionIndex < 0 || cutter.layerFunctionIndex >= count)
            cutter.layerFunctionIndex = 0
    }
    function refreshLayerFunctions(index) {
        if (!layerFunctions)
            return
        cutter.functionNameChangeS()
        if (index !== undefined)
            cutter.layerFunctionIndex = index
        keepLayerFunction()
    }
    Connections {
        target: machineSetting
        function onUseDoublePlatChanged() {
            if (machineSetting.useDoublePlat)
                return
            if (typeof addNewFunction !== "undefined")
                addNewFunction.currentPlatT = 0
            if (typeof dualPlatform !== "undefined")
                dualPlatform.currentPlat = 0
        }
        function onExistCracksChanged() {
            // Ink removal moves behind splitting when that comes, and back.
            var index = cutter.layerFunctionIndex
            if (machineSetting.existCracks)
                index = index === 1 ? 2 : index
            else
                index = index === 2 ? 1 : 0
            refreshLayerFunctions(index)
        }
        function onExistInkRemovalChanged() { refreshLayerFunctions() }
        function onExistVisionChanged() {
            if (machineSetting.existVision)
                return
            // Without a camera nothing may wait for a mark.
            userSetting.autoLocate = false
            layerParameter.useOrientationGroup = false
            layerParameter.globalPositioning = false
            layerParameter.notPrompting = false
            layerParameter.calculationNotPrompting = false
            layerParameter.calculationReturn = false
            userSetting.arrayAutoGroup = false
        }
    }

    // A change of laser type closes the old laser's port (the port timer opens
    // the new one's); a MOPA laser is brought to its idle state.
    Connections {
        target: typeof laserAllTyep !== "undefined" ? laserAllTyep : null
        ignoreUnknownSignals: true
        function onLaserTypeIndeChanged() {
            laserAllTyep.portDisconnect()
            if (laserAllTyep.laserTypeInde === 2)
                laserAllTyep.maPaInit()
        }
    }
    // The layer page's recommended speeds follow its pitches and frequencies;
    // without double tables no table but the first is current.
    Connections {
        target: typeof addNewFunction !== "undefined" ? addNewFunction : null
        ignoreUnknownSignals: true
        function onDotPitchTChanged() { addNewFunction.repetRecoSpeed() }
        function onRepetLaserFreqTChanged() { addNewFunction.repetRecoSpeed() }
        function onSeasmaDotPitchTChanged() { addNewFunction.repetRecoSpeed() }
        function onS_repetLaserFreqTChanged() { addNewFunction.repetRecoSpeed() }
        function onUseDoublePlatTChanged() {
            if (!addNewFunction.useDoublePlatT
                    && (addNewFunction.currentPlatT === 1 || addNewFunction.currentPlatT === 2))
                addNewFunction.currentPlatT = 0
        }
        // bex_ra's laser and chiller alarms (active low) and its leak switch
        // stop the machine; the leak also shuts the water outputs.
        function onExAndIn_InputStateChanged() {
            if (!cutter.useArm || cutter.customerName !== "bex_ra")
                return
            var state = addNewFunction.exAndIn_InputState
            var text = ""
            if (!(state & (1 << 12)))
                text += "CO2激光器报警"
            if (!(state & (1 << 26)))
                text += "飞秒冷水机报警"
            if (!(state & (1 << 27)))
                text += "皮秒冷水机报警 "
            if (!(state & (1 << 28)))
                text += "CO2冷水机报警 "
            if (state & (1 << 29)) {
                motionManager.setExOutputPinState(9, false)
                motionManager.setExOutputPinState(10, false)
                text += "漏水开关报警 "
            }
            if (text === "")
                return
            warning.showWarningDelay(text, true)
            warning.contryBuzzerDelay()
            cutter.dellStop()
        }
    }
    // For bex_ra the facade's exAndIn_InputState follows card 1's inputs:
    // the general ones in its low 16 bits, the extended ones above them.
    Connections {
        target: typeof addNewFunction !== "undefined" ? motionManager : null
        ignoreUnknownSignals: true
        function onInputStateChanged() {
            if (cutter.customerName === "bex_ra")
                addNewFunction.exAndIn_InputState = (addNewFunction.exAndIn_InputState & ~0xFFFF)
                        | (motionManager.inputState & 0xFFFF)
        }
        function onExInputStateChanged() {
            if (cutter.customerName === "bex_ra")
                addNewFunction.exAndIn_InputState = (addNewFunction.exAndIn_InputState & 0xFFFF)
                        | (motionManager.exInputState << 16)
        }
    }
    // The mark lists and the model bindings follow the drawing and the
    // contour models; a moved or changed drawing needs a new flight plan.
    Connections {
        target: typeof drawingView !== "undefined" ? drawingView : null
        ignoreUnknownSignals: true
        function onEntitiesCountChanged() {
            cutter.planEntLayerChange = true
            if (typeof addNewFunction === "undefined")
                return
            addNewFunction.resetMarkDisplay()
            addNewFunction.updateModelNumb()
        }
    }
    // The vision preview recognises only while the X and Y axes stand, which
    // the positioning object follows from the motor states.
    Connections {
        target: typeof modifyFunciton !== "undefined" && typeof motionManager !== "undefined" ? motionManager : null
        ignoreUnknownSignals: true
        function onMotorStateChanged() { modifyFunciton.unWorkRefreshChanged() }
    }
    Connections {
        target: typeof contourView !== "undefined" && typeof addNewFunction !== "undefined" ? contourView : null
        ignoreUnknownSignals: true
        function onContourNamesChanged() { addNewFunction.updateModelNumb() }
    }
    Connections {
        target: cutter
        ignoreUnknownSignals: true
        function onAllowSelectMarkChanged() {
            if (!cutter.allowSelectMark && typeof addNewFunction !== "undefined")
                addNewFunction.setAllMarkUnselect()
        }
        function onEntitiesPositionChanged() {
            cutter.planEntLayerChange = true
            if (!cutter.entitiesPosition)
                return
            cutter.entitiesPosition = false
            if (typeof addNewFunction !== "undefined")
                addNewFunction.resetMarkDisplay()
        }
    }
    Component.onCompleted: {
        refreshLayerFunctions()
        if (typeof laserAllTyep !== "undefined")
            laserAllTyep.portDisconnect()
        // The layers' output switches as their modes imply them.
        if (typeof addNewFunction !== "undefined")
            addNewFunction.allLayerCutLaserModleChange()
        var motors = typeof motionManager !== "undefined" ? motionManager.motorState : undefined
        if (typeof modifyFunciton !== "undefined" && motors && motors.length > 2) {
            modifyFunciton.axisXState = motors[1]
            modifyFunciton.axisYState = motors[2]
        }
        if (typeof addNewFunction !== "undefined" && cutter.customerName === "bex_ra")
            addNewFunction.exAndIn_InputState = (motionManager.inputState & 0xFFFF)
                    | (motionManager.exInputState << 16)
    }
}
