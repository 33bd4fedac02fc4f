import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The drawing tools, for operators who may edit (the window disables the bar
// while a job runs); below them the mark groups while groups are in use.
Rectangle {
    id: leftBar
    color: "#d6dbe9"
    enabled: !!avail.job && avail.job.userPermission > 0

    readonly property alias avail: availability
    KAvailability {
        id: availability
        window: ApplicationWindow.window
    }

    // Each tool drops what the editor was doing, prompts and takes the canvas.
    function startTool(tool) {
        avail.editor.reset()
        avail.canvas.notifyDrawInfo(tool.prompt)
        avail.editor.currentOperation = tool.operation
    }

    readonly property var tools: [
        { tip: "圆", short: "○", prompt: "画圆：请指定圆心，右键可以更多设置", operation: "drawCircle" },
        { tip: "直线", short: "╱", prompt: "画直线：请指定起点", operation: "drawLine" },
        { tip: "矩形", short: "□", prompt: "画矩形：请指定起点", operation: "drawRect" },
        { tip: "跑道", short: "⊂⊃", prompt: "画跑道：请指定起点", operation: "drawRunway" },
        { tip: "圆弧", short: "◠", prompt: "画圆弧：请指定圆心，右键可以更多设置", operation: "drawArc" },
        { tip: "多段线", short: "⌇", prompt: "画多段线：请指定起点，右键可以更多设置", operation: "drawPolyline" },
        { tip: "椭圆", short: "⬭", prompt: "画椭圆：请指定中心，右键可以更多设置", operation: "drawEllipse" },
        { tip: "点", short: "•", prompt: "画点：请指定点", operation: "drawPoint" },
        { tip: "测量", short: "↔", prompt: "测量：请指定起点", operation: "measure" }
    ]
    readonly property bool toolsAvailable: avail.can("editor", "reset") && avail.can("canvas", "notifyDrawInfo")
                                           && avail.has("editor", "currentOperation")
    readonly property string operation: avail.editor && typeof avail.editor.currentOperation === "string"
                                        ? avail.editor.currentOperation : ""

    ColumnLayout {
        anchors.fill: parent
        anchors.topMargin: 4
        spacing: 2

        Repeater {
            model: leftBar.tools
            Button {
                objectName: "tool:" + modelData.tip
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 24
                implicitHeight: 24
                padding: 0
                text: modelData.short
                font.pixelSize: 13
                hoverEnabled: true
                highlighted: leftBar.operation === modelData.operation
                enabled: leftBar.toolsAvailable
                ToolTip.visible: hovered
                ToolTip.text: modelData.tip
                onClicked: leftBar.startTool(modelData)
            }
        }

        // Mark groups: the group the next marks join.
        ColumnLayout {
            objectName: "markGroups"
            visible: !!avail.layers && avail.layers.useOrientationGroup === true
            spacing: 2
            Label {
                Layout.alignment: Qt.AlignHCenter
                text: "分组"
                font.pixelSize: 10
            }
            Repeater {
                model: 10
                Button {
                    objectName: "group:" + (index + 1)
                    Layout.alignment: Qt.AlignHCenter
                    implicitWidth: 24
                    implicitHeight: 22
                    padding: 0
                    text: String(index + 1)
                    font.pixelSize: 10
                    enabled: avail.can("feature", "setMarkGroupIndex")
                    onClicked: avail.feature.setMarkGroupIndex(index + 1)
                }
            }
            Button {
                objectName: "group:more"
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 24
                implicitHeight: 40
                padding: 0
                text: "更多\n分组"
                font.pixelSize: 9
                enabled: avail.hasDialog("SetMoreMarkGroup.qml")
                ToolTip.visible: hovered
                ToolTip.text: "更多分组"
                onClicked: avail.openDialog("SetMoreMarkGroup.qml")
            }
        }

        Item { Layout.fillHeight: true }
    }
}
