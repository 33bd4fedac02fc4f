import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Turns the selection about a reference point of its box, counter-clockwise
// for a positive angle.
KEditDialog {
    id: dialog
    objectName: "editRotationDialog"
    titleText: "旋转"

    onConfirmed: actionDispatch.rotateSelected(reference.point(actionDispatch.getSelectedBox()), number(angle.text))

    KTextEdit { id: angle; objectName: "fieldAngle"; caption: "角度"; unit: "°"; text: "45"; minValue: -dialog.fieldLimit; maxValue: dialog.fieldLimit }
    KReferencePoint { id: reference }
    Item { Layout.fillHeight: true }
}
