import QtQuick 2.15
import QtQuick.Controls 2.15

// A push button, highlighted while hovered; the space key does nothing on it.
Button {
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
}
