import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The status words of motors 1 to 4 of card 1, one row per axis and one
// column per status bit, as the main motion manager polls them. Read-only.
KWindow {
    id: dialog
    objectName: "statusAxisDialog"
    width: 700
    height: 600
    title: titleText
    titleText: "运动轴状态"

    readonly property var motion: typeof motionManager !== "undefined" ? motionManager : null
    readonly property var axes: ["X", "Y", "Z", "W"] // motors 1 .. 4
    // Each column's label and its bit of the motor's status word.
    readonly property var columns: [
        ["正限位", 0], ["负限位", 1], ["原点", 12], ["已回零", 2],
        ["闭环", 3], ["到位", 4], ["使能", 5], ["报警", 8]
    ]

    function state(motor) {
        if (motion === null)
            return 0
        var states = motion.motorState
        return states !== undefined && states[motor] !== undefined ? states[motor] : 0
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 50
        spacing: 6

        // Equal columns: every cell asks for the same width and shares the rest.
        RowLayout {
            Layout.fillWidth: true
            spacing: 4
            Item { Layout.preferredWidth: 40 }
            Repeater {
                model: dialog.columns
                Label {
                    Layout.fillWidth: true
                    Layout.preferredWidth: 1
                    horizontalAlignment: Text.AlignHCenter
                    text: modelData[0]
                    font.pixelSize: 14
                }
            }
        }

        Repeater {
            model: dialog.axes
            RowLayout {
                id: axisRow
                readonly property int motor: index + 1
                Layout.fillWidth: true
                Layout.fillHeight: true
                spacing: 4
                Label {
                    Layout.preferredWidth: 40
                    text: modelData
                    font.pixelSize: 20
                    font.bold: true
                    horizontalAlignment: Text.AlignHCenter
                }
                Repeater {
                    model: dialog.columns
                    Item {
                        Layout.fillWidth: true
                        Layout.preferredWidth: 1
                        Layout.fillHeight: true
                        KIoLamp {
                            objectName: "motor" + axisRow.motor + "Lamp" + modelData[1]
                            anchors.centerIn: parent
                            diameter: 40
                            bit: modelData[1]
                            word: dialog.state(axisRow.motor)
                        }
                    }
                }
            }
        }
    }
}
