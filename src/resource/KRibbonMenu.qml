import QtQuick 2.15
import QtQuick.Controls 2.15

// A drop-down of commands: a button that opens a menu of table entries (see
// KAvailability). An entry with a colour shows a swatch; a checkable entry
// shows its check and passes the new state as its last argument; with a
// mirror it first writes its entry of that list property of the service.
KButton {
    id: menuButton
    property var avail: null
    property var entries: []

    objectName: "menu:" + text
    implicitHeight: 28
    face: "#f2f4f8"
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
                    // Locals: writing the mirror rebuilds the menu, this item with it.
                    // The entry from the list itself: the model's copy has lost
                    // its handler function.
                    var avail = menuButton.avail
                    var entry = menuButton.entries[index]
                    if (!checkable) {
                        avail.run(entry)
                        return
                    }
                    var args = (entry.args === undefined ? [] : entry.args).concat([checked])
                    // A list property of the service that mirrors the state
                    // for the interface takes its entry first.
                    if (entry.mirror !== undefined && avail.has(entry.service, entry.mirror)) {
                        var target = avail.service(entry.service)
                        var list = []
                        for (var i = 0; i < target[entry.mirror].length; ++i)
                            list.push(target[entry.mirror][i])
                        list[args[0]] = args[args.length - 1]
                        target[entry.mirror] = list
                    }
                    avail.call(entry.service, entry.operation, args)
                }
            }
            onObjectAdded: function (index, object) { menu.insertItem(index, object) }
            onObjectRemoved: function (index, object) { menu.removeItem(object) }
        }
    }
}
