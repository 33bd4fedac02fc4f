import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A button beside a value field.
RowLayout {
    property alias text: button.text
    property alias value: valueField.text
    signal clicked()
    spacing: 4

    TextField {
        id: valueField
        Layout.fillWidth: true
        selectByMouse: true
    }
    KButton {
        id: button
        onClicked: parent.clicked()
    }
}
