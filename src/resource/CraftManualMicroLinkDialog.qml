import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Micro-joints placed by clicking on the canvas: the start button switches
// the canvas to placing joints, "清除" removes the selection's joints.
KCraftDialog {
    id: dialog
    objectName: "craftManualMicroLinkDialog"
    titleText: "手动微连"
    height: 380

    readonly property bool placing: actionDispatch.currentOperation === "manualMicojoint"
    applyText: placing ? "微连中" : "开始微连"

    onApply: function (on) {
        if (on) {
            actionDispatch.currentOperation = "manualMicojoint"
        } else {
            actionDispatch.microJointSelected(false)
            actionDispatch.reset()
        }
    }

    KSettingField { objectName: "manaulMicroJointLength"; caption: "微连长度"; unit: "mm"; setting: "manaulMicroJointLength" }
    KGroupBox {
        title: "微联引线参数"
        ColumnLayout {
            KComboBox {
                objectName: "leadInType"
                caption: "引线类型"
                model: ["禁用", "直线", "圆弧"]
                currentIndex: userSetting.leadInType
                onActivated: userSetting.leadInType = currentIndex
            }
            KSettingField { objectName: "leadInLength"; caption: "长度"; unit: "mm"; setting: "leadInLength"; enabled: userSetting.leadInType === 1 }
            KSettingField { objectName: "leadInRadius"; caption: "半径"; unit: "mm"; setting: "leadInRadius"; enabled: userSetting.leadInType === 2 }
            KSettingField { objectName: "leadInAngle"; caption: "角度"; unit: "°"; setting: "leadInAngle"; minValue: -dialog.fieldLimit; enabled: userSetting.leadInType !== 0 }
        }
    }
}
