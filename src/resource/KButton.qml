import QtQuick 2.15
import QtQuick.Controls 2.15

// A push button, highlighted while hovered; the space key does nothing on it.
Button {
    id: button
    // The face colour of a button that has one of its own; transparent (the
    // default) keeps the style's.
    property color face: "transparent"

    // At least 80 pixels, wider where the text needs it.
    implicitWidth: Math.max(80, contentItem.implicitWidth + leftPadding + rightPadding)
    implicitHeight: 30
    hoverEnabled: true
    highlighted: hovered
    Keys.onSpacePressed: function (event) { event.accepted = true }
    Keys.onReleased: function (event) {
        if (event.key === Qt.Key_Space)
            event.accepted = true
    }

    // The face goes in as a whole palette, made on a control outside the
    // window that is never disabled: a colour written into the palette of a
    // disabled button keeps its disabled colours once it is enabled again.
    readonly property Control faceSource: Control {
        palette.button: button.face
    }
    Binding {
        target: button
        property: "palette"
        value: button.faceSource.palette
        when: button.face.a > 0
    }
}
