import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Shears the selection about a reference point of its box; X and Y are shear
// factors, not angles.
KEditDialog {
    id: dialog
    objectName: "editShearDialog"
    titleText: "倾斜"

    onConfirmed: actionDispatch.shearSelected(reference.point(actionDispatch.getSelectedBox()), number(fieldX.text),
                                              number(fieldY.text))

    KTextEdit { id: fieldX; objectName: "fieldX"; caption: "X"; text: "0"; minValue: -dialog.fieldLimit; maxValue: dialog.fieldLimit }
    KTextEdit { id: fieldY; objectName: "fieldY"; caption: "Y"; text: "0"; minValue: -dialog.fieldLimit; maxValue: dialog.fieldLimit }
    KReferencePoint { id: reference }
    Item { Layout.fillHeight: true }
}
