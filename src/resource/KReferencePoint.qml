import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The nine reference points of the selection's box, in three rows from the
// top; "中" unless chosen. point(box) gives the chosen one in drawing
// coordinates, y up, so the top edge is y + height.
GridLayout {
    id: root
    columns: 3
    rowSpacing: 2
    columnSpacing: 2

    readonly property var names: ["左上", "上", "右上", "左", "中", "右", "左下", "下", "右下"]
    property int index: 4

    function reset() {
        index = 4
    }

    function point(box) {
        var col = index % 3, row = Math.floor(index / 3)
        return Qt.point(box.x + box.width * col / 2, box.y + box.height * (2 - row) / 2)
    }

    ButtonGroup { id: group }
    Repeater {
        model: root.names
        RadioButton {
            objectName: "reference:" + modelData
            text: modelData
            ButtonGroup.group: group
            checked: root.index === index
            onClicked: root.index = index
        }
    }
}
