import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Kerf compensation of the selection: shrink ("内缩") or grow ("外扩").
KCraftDialog {
    id: dialog
    objectName: "craftOffsetDialog"
    titleText: "补偿"

    onApply: actionDispatch.compensateSelected(on)

    RowLayout {
        ButtonGroup { id: sides }
        RadioButton { objectName: "reduce"; text: "内缩"; ButtonGroup.group: sides; checked: userSetting.expandOrReduce !== true; onClicked: userSetting.expandOrReduce = false }
        RadioButton { objectName: "expand"; text: "外扩"; ButtonGroup.group: sides; checked: userSetting.expandOrReduce === true; onClicked: userSetting.expandOrReduce = true }
    }
    KSettingField { objectName: "compensateReduce"; caption: "内缩"; unit: "mm"; setting: "compensateReduce"; minValue: -dialog.fieldLimit }
    KSettingField { objectName: "compensateExpand"; caption: "外扩"; unit: "mm"; setting: "compensateExpand"; minValue: -dialog.fieldLimit }
    KCheckBox {
        objectName: "useRightAngle"
        text: "直角"
        checked: userSetting.useRightAngle === true
        onToggled: userSetting.useRightAngle = checked
    }
    KCheckBox {
        objectName: "compensateOpen"
        text: "对不封闭图形进行补偿"
        checked: userSetting.compensateType === 1
        onToggled: userSetting.compensateType = checked ? 1 : 0
    }
    Item { Layout.fillHeight: true }
}
