import QtQuick 2.15
import QtQuick.Controls 2.15

// One bit of a card word: red while the bit is 1, green while it is 0, with
// its bit number on it and its label below. A writable lamp reports a click;
// what the click does is its owner's.
Item {
    id: lamp

    property int bit: 0
    property int word: 0
    property string label: ""
    property bool writable: false
    property int diameter: 34 // pixels
    readonly property bool on: ((word >>> bit) & 1) === 1

    signal toggled(int bit)

    implicitWidth: Math.max(diameter, 86)
    implicitHeight: diameter + (label.length > 0 ? 36 : 4)

    Rectangle {
        id: light
        objectName: "light"
        anchors.horizontalCenter: parent.horizontalCenter
        width: lamp.diameter
        height: lamp.diameter
        radius: lamp.diameter / 2
        color: lamp.on ? "#e03b3b" : "#2fb344"
        border.color: hover.containsMouse ? "#1d5fbf" : "#4d5562"
        border.width: hover.containsMouse ? 3 : 1

        Label {
            anchors.centerIn: parent
            text: lamp.bit
            color: "white"
            font.bold: true
            font.pixelSize: 13
        }
    }

    Label {
        anchors.top: light.bottom
        anchors.topMargin: 3
        width: parent.width
        horizontalAlignment: Text.AlignHCenter
        wrapMode: Text.Wrap
        maximumLineCount: 2
        elide: Text.ElideRight
        text: lamp.label
        font.pixelSize: 11 // eight characters fit under a lamp
    }

    MouseArea {
        id: hover
        anchors.fill: light
        enabled: lamp.writable
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        onClicked: lamp.toggled(lamp.bit)
    }
}
