import QtQuick 2.15

// One command of the ribbon or the panels, from its table entry (the fields
// are those of KAvailability.run); enabled while its rule holds and its
// service, operation or dialog is there. Shown unless the entry's shown is false.
KButton {
    property var avail: null
    property var entry: ({})
    // Shown yellow while the command's mode is on.
    property bool marked: false

    objectName: "cmd:" + entry.text
    text: entry.text
    implicitHeight: 28
    visible: entry.shown !== false
    enabled: !!avail && avail.enabled(entry)
    face: marked ? "yellow" : "#f2f4f8"
    onClicked: avail.run(entry)
}
