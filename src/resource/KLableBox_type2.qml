import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Caption, value and unit, the value read only.
RowLayout {
    property string caption: ""
    property string value: ""
    property string unit: ""
    spacing: 4

    Label { text: parent.caption }
    Label {
        Layout.fillWidth: true
        text: parent.value
        horizontalAlignment: Text.AlignRight
        background: Rectangle { color: "white"; border.color: "#c3c8d4" }
    }
    Label { text: parent.unit }
}
