import QtQuick 2.15
import QtQuick.Controls 2.15

// A drop-down of commands: a button that opens a menu of table entries (see
// KAvailability). An entry with a colour shows a swatch; a checkable entry
// shows its check and passes the new state as its last argument.
KButton {
    id: menuButton
    property var avail: null
    property var entries: []

    objectName: "menu:" + text
    implicitHeight: 28
    palette.button: "#f2f4f8"
    onClicked: menu.popup(0, height)

    Menu {
        id: menu
        objectName: "popup:" + menuButton.text

        Instantiator {
            model: menuButton.entries
            delegate: MenuItem {
                id: item
                objectName: "cmd:" + modelData.text
                text: modelData.text
                enabled: menuButton.enabled && !!menuButton.avail && menuButton.avail.enabled(modelData)
                checkable: modelData.checkable === true
                checked: modelData.checked === true
                ToolTip.visible: hovered && modelData.tip !== undefined
                ToolTip.text: modelData.tip !== undefined ? modelData.tip : ""
                contentItem: Row {
                    spacing: 6
                    leftPadding: item.checkable ? item.indicator.width + 4 : 0
                    Rectangle {
                        visible: modelData.color !== undefined
                        width: 14
                        height: 14
                        anchors.verticalCenter: parent.verticalCenter
                        color: modelData.color !== undefined ? modelData.color : "transparent"
                        border.color: "#555555"
                    }
                    Label {
                        text: item.text
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                onTriggered: {
                    if (!checkable) {
                        menuButton.avail.run(modelData)
                        return
                    }
                    var args = (modelData.args === undefined ? [] : modelData.args).concat([checked])
                    menuButton.avail.call(modelData.service, modelData.operation, args)
                }
            }
            onObjectAdded: function (index, object) { menu.insertItem(index, object) }
            onObjectRemoved: function (index, object) { menu.removeItem(object) }
        }
    }
}
