import QtQuick 2.15
import QtQuick.Controls 2.15

// Hosts the curve chart and hands it the mouse.
Item {
    id: chartHost
    // The chart item (curseView or curseThumView).
    property var chart: null
    readonly property string tipText: chart && chart.tipToolStr !== undefined ? chart.tipToolStr + "双击删除或添加" : ""

    onChartChanged: {
        if (!chart)
            return
        chart.parent = chartHost
        chart.anchors.fill = chartHost
    }

    MouseArea {
        anchors.fill: parent
        hoverEnabled: true
        onPressed: function (mouse) { if (chartHost.chart) chartHost.chart.mousePress(Qt.point(mouse.x, mouse.y)) }
        onPositionChanged: function (mouse) { if (chartHost.chart) chartHost.chart.mouseMove(Qt.point(mouse.x, mouse.y), pressed) }
        onReleased: function (mouse) { if (chartHost.chart) chartHost.chart.mouseRelease(Qt.point(mouse.x, mouse.y)) }
        onDoubleClicked: function (mouse) { if (chartHost.chart) chartHost.chart.mouseDoubleClick(Qt.point(mouse.x, mouse.y)) }
        ToolTip.visible: containsMouse && chartHost.tipText.length > 0
        ToolTip.text: chartHost.tipText
    }
}
