import QtQuick 2.15

// A switch of a settings page, edited in its copy on the facade (name); with
// index >= 0 the entry of a per-layer list copy, written back as the whole
// list once. clears: the copies offered under this one, cleared with it.
KCheckBox {
    id: box
    property string name: ""
    property int index: -1
    property var clears: []

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null

    function value(copy) {
        if (facade === null || facade[copy] === undefined)
            return false
        return (index < 0 ? facade[copy] : facade[copy][index]) === true
    }
    function store(copy, on) {
        if (facade === null || facade[copy] === undefined || value(copy) === on)
            return
        if (index < 0) {
            facade[copy] = on
        } else {
            var list = facade[copy]
            if (index >= list.length)
                return
            list[index] = on
            facade[copy] = list
        }
    }

    objectName: index < 0 ? name : name + ":" + index
    checked: value(name)
    onToggled: {
        store(name, checked)
        if (!checked) {
            for (var i = 0; i < clears.length; ++i)
                store(clears[i], false)
        }
        checked = Qt.binding(function () { return box.value(box.name) })
    }
}
