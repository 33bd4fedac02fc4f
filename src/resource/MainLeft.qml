import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The drawing tools, while the drawing may be edited, and the measuring
// tool, which changes nothing and waits only for level 0, a job and the
// automation; below them the mark groups while groups are in use.
Rectangle {
    id: leftBar
    color: "#d6dbe9"

    readonly property alias avail: availability
    KAvailability {
        id: availability
        window: leftBar.ApplicationWindow.window
    }

    // Each tool drops what the editor was doing, prompts and takes the canvas.
    function startTool(tool) {
        avail.editor.reset()
        avail.canvas.notifyDrawInfo(tool.prompt)
        avail.editor.currentOperation = tool.operation
    }

    // The tool's picture, drawn in a w x h pixel box.
    function paintTool(ctx, shape, w, h) {
        ctx.reset()
        ctx.strokeStyle = "#1d2a44"
        ctx.fillStyle = "#1d2a44"
        ctx.lineWidth = 1.4
        var cx = w / 2, cy = h / 2, r = Math.min(w, h) / 2 - 5
        ctx.beginPath()
        switch (shape) {
        case "drawCircle":
            ctx.arc(cx, cy, r, 0, 2 * Math.PI)
            break
        case "drawLine":
            ctx.moveTo(cx - r, cy + r)
            ctx.lineTo(cx + r, cy - r)
            break
        case "drawRect":
            ctx.rect(cx - r, cy - r * 0.7, 2 * r, 1.4 * r)
            break
        case "drawRunway":
            var k = r * 0.55
            ctx.moveTo(cx - r + k, cy - k)
            ctx.lineTo(cx + r - k, cy - k)
            ctx.arc(cx + r - k, cy, k, -Math.PI / 2, Math.PI / 2)
            ctx.lineTo(cx - r + k, cy + k)
            ctx.arc(cx - r + k, cy, k, Math.PI / 2, 3 * Math.PI / 2)
            break
        case "drawArc":
            ctx.arc(cx, cy + r * 0.4, r, Math.PI * 1.1, Math.PI * 1.9)
            break
        case "drawPolyline":
            ctx.moveTo(cx - r, cy + r)
            ctx.lineTo(cx - r * 0.3, cy - r)
            ctx.lineTo(cx + r * 0.3, cy + r * 0.5)
            ctx.lineTo(cx + r, cy - r * 0.6)
            break
        case "drawEllipse":
            ctx.save()
            ctx.translate(cx, cy)
            ctx.scale(1, 0.6)
            ctx.arc(0, 0, r, 0, 2 * Math.PI)
            ctx.restore()
            break
        case "drawPoint":
            ctx.arc(cx, cy, 2, 0, 2 * Math.PI)
            ctx.fill()
            break
        case "measure":
            ctx.moveTo(cx - r, cy)
            ctx.lineTo(cx + r, cy)
            ctx.moveTo(cx - r, cy - 4)
            ctx.lineTo(cx - r, cy + 4)
            ctx.moveTo(cx + r, cy - 4)
            ctx.lineTo(cx + r, cy + 4)
            break
        }
        ctx.stroke()
    }

    readonly property var tools: [
        { tip: "圆", prompt: "画圆：请指定圆心，右键可以更多设置", operation: "drawCircle" },
        { tip: "直线", prompt: "画直线：请指定起点", operation: "drawLine" },
        { tip: "矩形", prompt: "画矩形：请指定起点", operation: "drawRect" },
        { tip: "跑道", prompt: "画跑道：请指定起点", operation: "drawRunway" },
        { tip: "圆弧", prompt: "画圆弧：请指定圆心，右键可以更多设置", operation: "drawArc" },
        { tip: "多段线", prompt: "画多段线：请指定起点，右键可以更多设置", operation: "drawPolyline" },
        { tip: "椭圆", prompt: "画椭圆：请指定中心，右键可以更多设置", operation: "drawEllipse" },
        { tip: "点", prompt: "画点：请指定点", operation: "drawPoint" },
        { tip: "测量", prompt: "测量：请指定起点", operation: "measure" }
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
                id: toolButton
                objectName: "tool:" + modelData.tip
                Layout.alignment: Qt.AlignHCenter
                implicitWidth: 24
                implicitHeight: 24
                padding: 0
                hoverEnabled: true
                highlighted: leftBar.operation === modelData.operation
                enabled: leftBar.toolsAvailable
                         && (modelData.operation === "measure" ? avail.toolsUsable : avail.editable)
                ToolTip.visible: hovered
                ToolTip.text: modelData.tip
                onClicked: leftBar.startTool(modelData)
                contentItem: Canvas {
                    readonly property string shape: modelData.operation
                    opacity: toolButton.enabled ? 1.0 : 0.4
                    onPaint: leftBar.paintTool(getContext("2d"), shape, width, height)
                }
            }
        }

        // Mark groups: the group the next marks join.
        ColumnLayout {
            objectName: "markGroups"
            visible: !!avail.layers && avail.layers.useOrientationGroup === true
            enabled: avail.editable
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
