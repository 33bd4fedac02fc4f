import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// One value of a settings page, edited in its copy on the facade (name). With
// a motor it is a position (mm): "当前" takes where that motor stands, "移到"
// moves the motor there; both only while the machine is idle.
RowLayout {
    id: row
    property string label: ""
    property string name: ""
    property int motor: 0 // 0: a plain value
    property bool whole: false
    property string unit: ""
    property bool idle: true

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var motion: typeof motionManager !== "undefined" ? motionManager : null
    readonly property bool hasMotor: motor > 0 && motion !== null

    // mm, where the motor stands, to the micrometre.
    function currentPosition() {
        return Math.round(motion.axisPos[motor] * 1000) / 1000
    }
    function takeCurrent() {
        if (hasMotor && facade !== null)
            facade[name] = currentPosition()
    }
    function moveThere() {
        if (hasMotor && facade !== null)
            motion.moveTo(motor, facade[name])
    }

    spacing: 4
    Label { text: row.label; Layout.preferredWidth: 80 }
    TextField {
        objectName: row.name
        Layout.preferredWidth: 90
        selectByMouse: true
        text: row.facade !== null && row.facade[row.name] !== undefined ? String(row.facade[row.name]) : ""
        validator: RegularExpressionValidator {
            regularExpression: row.whole ? /\d{1,7}/ : /-?\d{1,6}(\.\d*)?/
        }
        onEditingFinished: {
            var v = row.whole ? parseInt(text) : parseFloat(text)
            if (row.facade !== null && !isNaN(v))
                row.facade[row.name] = v
        }
    }
    Label { visible: row.unit.length > 0; text: row.unit }
    KButton {
        objectName: row.name + ":current"
        visible: row.motor > 0
        text: "当前"
        enabled: row.idle && row.hasMotor
        onClicked: row.takeCurrent()
    }
    KButton {
        objectName: row.name + ":move"
        visible: row.motor > 0
        text: "移到"
        enabled: row.idle && row.hasMotor
        onClicked: row.moveThere()
    }
}
