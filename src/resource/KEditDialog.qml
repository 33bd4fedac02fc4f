import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The frame of the editing dialogs: their controls react only while the
// drawing may be edited (the editor's drawingEditable). Fields take -900000
// to 900000.
KWindow {
    id: dialog
    width: 360
    height: 360

    readonly property bool editAllowed: typeof actionDispatch !== "undefined" && actionDispatch.drawingEditable === true
    // The main button's text, and whether pressing it also closes the dialog.
    property string confirmText: "确定"
    property bool closeOnConfirm: true
    readonly property real fieldLimit: 900000
    default property alias content: body.data
    signal confirmed()

    // A field's number, 0 when it is empty or not a number.
    function number(text) {
        var v = Number(text)
        return (text === "" || isNaN(v)) ? 0 : v
    }

    ColumnLayout {
        id: body
        objectName: "dialogBody"
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 40
        enabled: dialog.editAllowed
    }

    KButton {
        objectName: "confirm"
        anchors.right: parent.right
        anchors.bottom: parent.bottom
        anchors.margins: 12
        text: dialog.confirmText
        enabled: dialog.editAllowed
        onClicked: {
            dialog.confirmed()
            if (dialog.closeOnConfirm)
                dialog.closeWindow()
        }
    }
}
