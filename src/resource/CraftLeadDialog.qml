import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Lead-in and lead-out wires of the selection; each field is enabled for the
// lead types that use it.
KCraftDialog {
    id: dialog
    objectName: "craftLeadDialog"
    titleText: "引线"
    width: 560
    height: 360

    onApply: actionDispatch.leadSelected(on)

    RowLayout {
        spacing: 20
        KGroupBox {
            title: "引入线"
            Layout.alignment: Qt.AlignTop
            ColumnLayout {
                KCheckBox {
                    objectName: "leadInNoLaser"
                    text: "不出光"
                    checked: userSetting.leadInNoLaser === true
                    onToggled: userSetting.leadInNoLaser = checked
                }
                KComboBox {
                    objectName: "leadInType"
                    caption: "类型"
                    model: ["无", "直线", "圆弧"]
                    currentIndex: userSetting.leadInType
                    onActivated: userSetting.leadInType = currentIndex
                }
                KSettingField { objectName: "leadInLength"; caption: "长度"; unit: "mm"; setting: "leadInLength"; enabled: userSetting.leadInType === 1 }
                KSettingField { objectName: "leadInAngle"; caption: "角度"; unit: "°"; setting: "leadInAngle"; minValue: -dialog.fieldLimit; enabled: userSetting.leadInType === 1 || userSetting.leadInType === 2 }
                KSettingField { objectName: "leadInRadius"; caption: "半径"; unit: "mm"; setting: "leadInRadius"; enabled: userSetting.leadInType === 2 }
            }
        }
        KGroupBox {
            title: "引出线"
            Layout.alignment: Qt.AlignTop
            ColumnLayout {
                KCheckBox {
                    objectName: "leadOutNoLaser"
                    text: "不出光"
                    checked: userSetting.leadOutNoLaser === true
                    onToggled: userSetting.leadOutNoLaser = checked
                }
                KComboBox {
                    objectName: "leadOutType"
                    caption: "类型"
                    model: ["无", "直线", "圆弧", "回刀"]
                    currentIndex: userSetting.leadOutType
                    onActivated: userSetting.leadOutType = currentIndex
                }
                KSettingField { objectName: "leadOutLength"; caption: "长度"; unit: "mm"; setting: "leadOutLength"; enabled: userSetting.leadOutType === 1 || userSetting.leadOutType === 3 }
                KSettingField { objectName: "leadOutAngle"; caption: "角度"; unit: "°"; setting: "leadOutAngle"; minValue: -dialog.fieldLimit; enabled: userSetting.leadOutType === 1 || userSetting.leadOutType === 2 }
                KSettingField { objectName: "leadOutRadius"; caption: "半径"; unit: "mm"; setting: "leadOutRadius"; enabled: userSetting.leadOutType === 2 }
            }
        }
    }
}
