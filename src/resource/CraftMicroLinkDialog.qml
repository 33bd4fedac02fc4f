import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Automatic micro-joints of the selection, by count or by interval.
KCraftDialog {
    id: dialog
    objectName: "craftMicroLinkDialog"
    titleText: "微连"

    onApply: actionDispatch.microJointSelected(on)

    RowLayout {
        ButtonGroup { id: modes }
        RadioButton { objectName: "byCount"; text: "数量"; ButtonGroup.group: modes; checked: userSetting.microJointByCountOrInterval === true; onClicked: userSetting.microJointByCountOrInterval = true }
        RadioButton { objectName: "byInterval"; text: "间隔"; ButtonGroup.group: modes; checked: userSetting.microJointByCountOrInterval !== true; onClicked: userSetting.microJointByCountOrInterval = false }
    }
    KSettingField { objectName: "microJointCount"; caption: "数量"; setting: "microJointCount"; integer: true; enabled: userSetting.microJointByCountOrInterval === true }
    KSettingField { objectName: "microJointInterval"; caption: "间隔"; unit: "mm"; setting: "microJointInterval"; enabled: userSetting.microJointByCountOrInterval !== true }
    KSettingField { objectName: "microJointLength"; caption: "微连长度"; unit: "mm"; setting: "microJointLength" }
    Item { Layout.fillHeight: true }
}
