import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// One value of a settings page, edited in its copy on the facade (name); with
// index >= 0 the entry of a per-layer or per-axis list copy, written back as
// the whole list once. A value outside minValue .. maxValue is refused and
// the copy stays as it was. With a motor it is a position (mm): "当前" takes
// where that motor stands, "移到" moves the motor there; both only while the
// machine is idle, the move only while the job controller's interlock has the
// machine free.
RowLayout {
    id: row
    property string label: ""
    property string name: ""
    property int index: -1 // -1: a single value
    property int motor: 0 // 0: a plain value
    property bool whole: false
    property string unit: ""
    property bool idle: true
    property real minValue: -900000
    property real maxValue: 900000
    property int labelWidth: 80
    property string currentText: "当前"
    property bool offersMove: true

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var motion: typeof motionManager !== "undefined" ? motionManager : null
    readonly property bool hasMotor: motor > 0 && motion !== null
    readonly property bool machineFree: typeof cutter !== "undefined" && cutter !== null && cutter.machineBusy === ""

    // The copy's value, or undefined where the facade lacks it.
    function value() {
        if (facade === null || facade[name] === undefined)
            return undefined
        return index < 0 ? facade[name] : facade[name][index]
    }
    // Stores v in the copy when it lies in the range; false when refused.
    function store(v) {
        if (facade === null || facade[name] === undefined || isNaN(v) || v < minValue || v > maxValue)
            return false
        if (index < 0) {
            facade[name] = v
        } else {
            var list = facade[name]
            if (index >= list.length || list[index] === v)
                return index < list.length
            list[index] = v
            facade[name] = list
        }
        return true
    }
    // mm, where the motor stands, to the micrometre.
    function currentPosition() {
        return Math.round(motion.axisPos[motor] * 1000) / 1000
    }
    function takeCurrent() {
        if (hasMotor)
            store(currentPosition())
    }
    function moveThere() {
        var v = value()
        if (hasMotor && v !== undefined)
            motion.operatorMoveTo(motor, v)
    }

    spacing: 4
    Label { text: row.label; Layout.preferredWidth: row.labelWidth }
    TextField {
        id: field
        objectName: row.index < 0 ? row.name : row.name + ":" + row.index
        Layout.preferredWidth: 90
        selectByMouse: true
        text: row.value() !== undefined ? String(row.value()) : ""
        validator: RegularExpressionValidator {
            regularExpression: row.whole ? /-?\d{1,7}/ : /-?\d{1,7}(\.\d*)?/
        }
        onEditingFinished: {
            var v = row.whole ? parseInt(text) : parseFloat(text)
            if (!row.store(v))
                text = Qt.binding(function () { return row.value() !== undefined ? String(row.value()) : "" })
        }
    }
    Label { visible: row.unit.length > 0; text: row.unit }
    KButton {
        objectName: field.objectName + ":current"
        visible: row.motor > 0
        text: row.currentText
        enabled: row.idle && row.hasMotor
        onClicked: row.takeCurrent()
    }
    KButton {
        objectName: field.objectName + ":move"
        visible: row.motor > 0 && row.offersMove
        text: "移到"
        enabled: row.idle && row.hasMotor && row.machineFree
        onClicked: row.moveThere()
    }
}
