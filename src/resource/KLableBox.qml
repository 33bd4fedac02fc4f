import QtQuick 2.15
import QtQuick.Controls 2.15

// A lamp: green while its state is true, grey otherwise, with a text.
Row {
    property bool lampState: false // Item already has a "state"
    property string text: ""
    spacing: 6

    Rectangle {
        width: 16
        height: 16
        radius: 8
        color: parent.lampState ? "green" : "gray"
        anchors.verticalCenter: parent.verticalCenter
    }
    Label {
        text: parent.text
        anchors.verticalCenter: parent.verticalCenter
    }
}
