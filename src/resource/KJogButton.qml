import QtQuick 2.15
import QtQuick.Controls 2.15

// A jog button of an X or Y axis: a press moves the axis (one step, or
// towards 1000 mm outside step mode); every end of the press stops it.
Button {
    id: jog
    property var pad: null // the jog group: jogPress, jogEnd, canJog
    property int axis: 1
    property int sign: 1

    implicitWidth: 40
    implicitHeight: 36
    enabled: !!pad && pad.canJog

    KHold {
        objectName: "hold"
        onBegun: jog.pad.jogPress(jog.axis, jog.sign)
        onEnded: jog.pad.jogEnd(jog.axis)
    }
}
