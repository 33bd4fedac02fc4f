import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// A drop-down with an optional caption to its left.
RowLayout {
    property string caption: ""
    property alias model: combo.model
    property alias currentIndex: combo.currentIndex
    property alias currentText: combo.currentText
    property alias delegate: combo.delegate
    signal activated(int index)
    spacing: 4

    Label {
        visible: parent.caption.length > 0
        text: parent.caption
    }
    ComboBox {
        id: combo
        Layout.fillWidth: true
        implicitHeight: 30
        onActivated: function (index) { parent.activated(index) }
    }
}
