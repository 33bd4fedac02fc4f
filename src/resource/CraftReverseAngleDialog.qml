import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Corner rounding: by clicking corners on the canvas ("手动倒圆角") or of
// every selected shape at once ("自动倒圆角").
KCraftDialog {
    id: dialog
    objectName: "craftReverseAngleDialog"
    titleText: "倒圆角"
    width: 420
    height: 320
    clearText: "手动倒圆角"
    applyText: "自动倒圆角"

    onApply: function (automatic) {
        if (automatic) {
            actionDispatch.selectReverseAngle(userSetting.releaseOrReverseAngle, userSetting.autoReleaseOrReverseMinAngle,
                                              userSetting.autoReleaseOrReverseMaxAngle,
                                              userSetting.startNotAutoReleaseOrReverse)
        } else {
            actionDispatch.reset()
            drawingView.notifyDrawInfo("命令：倒圆角")
            actionDispatch.currentOperation = "reverseAngle"
            dialog.closeWindow()
        }
    }

    KSettingField { objectName: "releaseOrReverseAngle"; caption: "请指定半径："; unit: "mm"; setting: "releaseOrReverseAngle" }
    KSettingField { objectName: "autoReleaseOrReverseMinAngle"; caption: "自动倒圆角最小角度："; unit: "°"; setting: "autoReleaseOrReverseMinAngle"; minValue: -dialog.fieldLimit }
    KSettingField { objectName: "autoReleaseOrReverseMaxAngle"; caption: "自动倒圆角最大角度："; unit: "°"; setting: "autoReleaseOrReverseMaxAngle"; minValue: -dialog.fieldLimit }
    KCheckBox {
        objectName: "startNotAutoReleaseOrReverse"
        text: "自动倒圆角不做起点"
        checked: userSetting.startNotAutoReleaseOrReverse === true
        onToggled: userSetting.startNotAutoReleaseOrReverse = checked
    }
    Item { Layout.fillHeight: true }
}
