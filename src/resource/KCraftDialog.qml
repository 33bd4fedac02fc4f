import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The frame of the craft dialogs: "清除" and "应用" call apply with false and
// true and wait as every edit does (the editor's drawingEditable); the
// settings above them change no drawing and wait only for level 0, a job and
// the automation (the editor's toolsUsable).
KWindow {
    id: dialog
    width: 380
    height: 340

    readonly property bool editAllowed: typeof actionDispatch !== "undefined" && actionDispatch.drawingEditable === true
    readonly property bool settingsAllowed: typeof actionDispatch !== "undefined" && actionDispatch.toolsUsable === true
    readonly property real fieldLimit: 900000
    default property alias content: body.data
    property alias clearText: clearButton.text
    property alias applyText: applyButton.text
    signal apply(bool on)

    ColumnLayout {
        id: body
        objectName: "dialogBody"
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 40
        anchors.bottomMargin: 56
        enabled: dialog.settingsAllowed
    }

    Row {
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        spacing: 8
        enabled: dialog.editAllowed
        KButton { id: clearButton; objectName: "clear"; text: "清除"; onClicked: dialog.apply(false) }
        KButton { id: applyButton; objectName: "apply"; text: "应用"; onClicked: dialog.apply(true) }
    }
}
