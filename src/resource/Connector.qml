import QtQuick 2.15

// Reactions of one service to another. Services join here as they are built.
Item {
    Connections {
        target: machineSetting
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
}
