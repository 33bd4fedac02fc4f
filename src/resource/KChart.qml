import QtQuick 2.15
import QtQuick.Controls 2.15

// Hosts the curve chart and hands it the mouse: the curve's value under the
// pointer as a tip, a handle on the control point under the pointer that drags
// it between its neighbours, a double click that adds a point on the curve or
// deletes the point under the pointer.
Item {
    id: chartHost
    // The chart item (curseView or curseThumView).
    property var chart: null
    readonly property var pointModel: typeof curseModel !== "undefined" ? curseModel : null
    readonly property string tipText: chart && chart.tipToolStr !== undefined ? chart.tipToolStr + "\n双击删除或添加" : ""
    // Where the handle sits, in item pixels; shown once a point was found.
    property point handlePos: Qt.point(0, 0)
    property bool handleShown: false

    onChartChanged: {
        if (!chart)
            return
        chart.parent = chartHost
        chart.anchors.fill = chartHost
        handleShown = false
    }

    Connections {
        target: chartHost.chart
        ignoreUnknownSignals: true
        function onNotifyChangePoint(pos) {
            if (!handleArea.pressed) {
                chartHost.handlePos = pos
                chartHost.handleShown = true
            }
        }
    }

    // The point under the pointer is the one that goes.
    function deletePoint() {
        pointModel.currentIndex = chart.currentIndex
        pointModel.actDelete()
        handleShown = false
    }

    // Moves the handled point to (x, y) in item pixels, each coordinate kept
    // off its neighbours by the chart.
    function dragTo(x, y) {
        var lx = chart.screenXInLimit(x)
        var ly = chart.screenYInLimit(y)
        var p = chart.screenToWorld(Qt.point(lx !== 0 ? lx : x, ly !== 0 ? ly : y))
        pointModel.actSetAt(chart.currentIndex, p.x, p.y)
        handlePos = Qt.point(lx !== 0 ? lx : x, ly !== 0 ? ly : y)
    }

    MouseArea {
        id: area
        anchors.fill: parent
        hoverEnabled: true
        onPressed: function (mouse) { if (chartHost.chart) chartHost.chart.mousePress(Qt.point(mouse.x, mouse.y)) }
        onPositionChanged: function (mouse) { if (chartHost.chart) chartHost.chart.mouseMove(Qt.point(mouse.x, mouse.y), pressed) }
        onReleased: function (mouse) { if (chartHost.chart) chartHost.chart.mouseRelease(Qt.point(mouse.x, mouse.y)) }
        onDoubleClicked: function (mouse) {
            if (!chartHost.chart)
                return
            if (chartHost.chart.mouseOnPoint)
                chartHost.deletePoint()
            else
                chartHost.chart.mouseDoubleClick(Qt.point(mouse.x, mouse.y))
        }
    }

    ToolTip {
        objectName: "curveTip"
        parent: chartHost
        x: Math.min(chartHost.chart ? chartHost.chart.currentMousePos.x + 16 : 0, chartHost.width - width)
        y: Math.max((chartHost.chart ? chartHost.chart.currentMousePos.y : 0) - height - 8, 0)
        visible: !!chartHost.chart && chartHost.chart.mouseOnCurse === true && !area.pressed && !handleArea.pressed
                 && area.containsMouse && chartHost.tipText.length > 0
        text: chartHost.tipText
    }

    Rectangle {
        id: handle
        objectName: "pointHandle"
        visible: chartHost.handleShown && !!chartHost.chart
        width: 12
        height: 12
        radius: 6
        x: chartHost.handlePos.x - width / 2
        y: chartHost.handlePos.y - height / 2
        color: handleArea.pressed ? "#3070e0" : "transparent"
        border.color: "#3070e0"
        border.width: 2

        MouseArea {
            id: handleArea
            anchors.fill: parent
            anchors.margins: -4
            acceptedButtons: Qt.LeftButton
            onPressed: chartHost.pointModel.currentIndex = chartHost.chart.currentIndex
            onPositionChanged: function (mouse) {
                if (!pressed)
                    return
                var p = mapToItem(chartHost, mouse.x, mouse.y)
                chartHost.dragTo(p.x, p.y)
            }
            onDoubleClicked: chartHost.deletePoint()
        }
    }
}
