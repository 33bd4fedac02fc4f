import QtQuick 2.15
import QtQuick.Controls 2.15

// A push button that carries a lamp, green while lamp is true, before its text.
KButton {
    id: lampButton
    property bool lamp: false
    implicitHeight: 28
    contentItem: Row {
        spacing: 4
        Rectangle {
            width: 12
            height: 12
            radius: 6
            anchors.verticalCenter: parent.verticalCenter
            color: lampButton.lamp ? "#22b14c" : "gray"
        }
        Label {
            anchors.verticalCenter: parent.verticalCenter
            text: lampButton.text
            opacity: lampButton.enabled ? 1.0 : 0.5
        }
    }
}
