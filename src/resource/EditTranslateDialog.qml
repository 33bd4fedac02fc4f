import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Moves the selection by an offset, or so that a reference point of its box
// lands on the given coordinates.
KEditDialog {
    id: dialog
    objectName: "editTranslateDialog"
    titleText: "平移"
    height: 380

    property bool byCoordinate: false

    onConfirmed: {
        var x = number(fieldX.text), y = number(fieldY.text)
        if (byCoordinate) {
            var ref = reference.point(actionDispatch.getSelectedBox())
            actionDispatch.tanslateSelected(x - ref.x, y - ref.y)
        } else {
            actionDispatch.tanslateSelected(x, y)
        }
    }

    RowLayout {
        ButtonGroup { id: modes }
        RadioButton { objectName: "modeOffset"; text: "偏移"; checked: true; ButtonGroup.group: modes; onClicked: dialog.byCoordinate = false }
        RadioButton { objectName: "modeCoordinate"; text: "坐标"; ButtonGroup.group: modes; onClicked: dialog.byCoordinate = true }
    }
    KTextEdit { id: fieldX; objectName: "fieldX"; caption: "X"; unit: "mm"; text: "0"; minValue: -dialog.fieldLimit; maxValue: dialog.fieldLimit }
    KTextEdit { id: fieldY; objectName: "fieldY"; caption: "Y"; unit: "mm"; text: "0"; minValue: -dialog.fieldLimit; maxValue: dialog.fieldLimit }
    KReferencePoint { id: reference; visible: dialog.byCoordinate }
    Item { Layout.fillHeight: true }
}
