import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Bits 0 .. 15 of one polled card word as two rows of eight lamps under a
// title. With an invert slot a click on a lamp inverts that bit of the word
// the card holds at that moment (the polled word may already be stale). The
// lamps are named <section's objectName>Lamp<bit>.
KGroupBox {
    id: section

    property var source: null // the motion manager that polls the word
    property string wordName: "" // its property holding the word
    property string invertName: "" // its slot inverting one bit of the word; "" for a read-only word
    property var labels: []

    readonly property int word: source !== null && typeof source[wordName] === "number" ? source[wordName] : 0
    readonly property bool writable: source !== null && invertName !== "" && typeof source[invertName] === "function"

    GridLayout {
        anchors.fill: parent
        columns: 8
        rowSpacing: 2
        columnSpacing: 4

        Repeater {
            model: 16
            KIoLamp {
                objectName: section.objectName + "Lamp" + index
                Layout.fillWidth: true
                Layout.fillHeight: true
                bit: index
                word: section.word
                label: section.labels[index] !== undefined ? section.labels[index] : ""
                writable: section.writable
                onToggled: function (bit) { section.source[section.invertName](bit) }
            }
        }
    }
}
