import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A numeric field for touch screens: caption, editable value, unit, and a
// keypad that edits a copy of the value; only OK within the limits takes it.
RowLayout {
    id: root

    property string caption: ""
    property string unit: ""
    property alias text: field.text
    property real minValue: -1000000
    property real maxValue: 1000000
    // The keypad's text while it is open.
    property string padText: "0"
    signal accepted()

    spacing: 4

    // What the field takes when it is left empty.
    function emptyValue() {
        return (0 < minValue || 0 > maxValue) ? String(minValue) : "0"
    }

    function pressKey(key) {
        var t = padText
        if (key === ".") {
            if (t.indexOf(".") < 0)
                t += "."
        } else if (key === "C") {
            t = "0"
        } else if (key === "-/+") {
            t = t.charAt(0) === "-" ? t.substring(1) : "-" + t
        } else if (key === "<") {
            t = t.substring(0, t.length - 1)
            if (t.length === 0)
                t = "0"
        } else if (key === "0") {
            if (t !== "0" && t !== "-0")
                t += "0"
        } else if (t === "0") {
            t = key
        } else if (t === "-0") {
            t = "-" + key
        } else {
            t += key
        }
        padText = t
    }

    // OK: true when the value lies within the limits and was taken.
    function acceptPad() {
        var v = Number(padText)
        if (isNaN(v) || v < minValue) {
            console.info("数据超出最小值范围")
            return false
        }
        if (v > maxValue) {
            console.info("数据超出最大值范围")
            return false
        }
        field.text = padText
        pad.close()
        root.accepted()
        return true
    }

    function openPad() {
        padText = field.text.length > 0 ? field.text : "0"
        pad.open()
    }

    Label {
        visible: root.caption.length > 0
        text: root.caption
    }

    TextField {
        id: field
        objectName: "valueField"
        Layout.fillWidth: true
        implicitWidth: 90
        selectByMouse: true
        validator: DoubleValidator { bottom: root.minValue; top: root.maxValue }
        onActiveFocusChanged: {
            if (text.length === 0)
                text = root.emptyValue()
        }
        onAccepted: root.accepted()
        MouseArea {
            anchors.fill: parent
            onPressed: function (mouse) {
                mouse.accepted = false
                root.openPad()
            }
        }
    }

    Label {
        visible: root.unit.length > 0
        text: root.unit
    }

    Popup {
        id: pad
        objectName: "keypad"
        y: field.height
        modal: true
        focus: true

        ColumnLayout {
            Label {
                Layout.fillWidth: true
                horizontalAlignment: Text.AlignRight
                text: root.padText
                font.pixelSize: 18
            }
            GridLayout {
                columns: 3
                Repeater {
                    model: ["1", "2", "3", "4", "5", "6", "7", "8", "9", ".", "0", "C", "-/+", "<", "OK"]
                    Button {
                        implicitWidth: 50
                        implicitHeight: 40
                        text: modelData
                        focusPolicy: Qt.NoFocus
                        onClicked: modelData === "OK" ? root.acceptPad() : root.pressKey(modelData)
                    }
                }
            }
        }
    }
}
