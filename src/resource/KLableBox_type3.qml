import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Caption, value and unit, the value editable.
RowLayout {
    property string caption: ""
    property alias value: valueField.text
    property string unit: ""
    signal edited(string text)
    spacing: 4

    Label { text: parent.caption }
    TextField {
        id: valueField
        Layout.fillWidth: true
        selectByMouse: true
        onEditingFinished: parent.edited(text)
    }
    Label { text: parent.unit }
}
