import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Mirrors the selection across the vertical ("水平") or horizontal ("垂直")
// line through a reference point of its box.
KEditDialog {
    id: dialog
    objectName: "editMirrorDialog"
    titleText: "镜像"

    property int mirrorType: 0

    onConfirmed: actionDispatch.mirrorSelected(reference.point(actionDispatch.getSelectedBox()), mirrorType)

    RowLayout {
        ButtonGroup { id: types }
        RadioButton { objectName: "typeHorizontal"; text: "水平"; checked: true; ButtonGroup.group: types; onClicked: dialog.mirrorType = 0 }
        RadioButton { objectName: "typeVertical"; text: "垂直"; ButtonGroup.group: types; onClicked: dialog.mirrorType = 1 }
    }
    KReferencePoint { id: reference }
    Item { Layout.fillHeight: true }
}
