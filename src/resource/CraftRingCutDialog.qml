import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Ring cuts at the corners of the selected polylines.
KCraftDialog {
    id: dialog
    objectName: "craftRingCutDialog"
    titleText: "环切"

    onApply: actionDispatch.ringCutSelected(on)

    KSettingField { objectName: "ringCutLength"; caption: "外延长度"; unit: "mm"; setting: "ringCutLength" }
    KSettingField { objectName: "ringCutMaxAngle"; caption: "最大角度"; unit: "°"; setting: "ringCutMaxAngle"; minValue: -dialog.fieldLimit }
    KCheckBox {
        objectName: "ringCutNoLaser"
        text: "不出光"
        checked: userSetting.ringCutNoLaser === true
        onToggled: userSetting.ringCutNoLaser = checked
    }
    Item { Layout.fillHeight: true }
}
