import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// "误差测定控制台": the roundness figures of each circle the last measurement
// traced, the buttons that mark where an extreme lies, and the start of a
// measurement. Usable while no job or exchange-table run is on, above
// operator level 0; its two buttons that change the drawing ("定位" and
// "清除误差测定结果") wait as every edit does.
KWindow {
    id: dialog
    objectName: "errorMeasureDialog"
    width: 380
    height: 350
    titleText: "误差测定控制台"

    // Circles measured; the result lists are read only below it, since the
    // job raises it after it appended to every list.
    readonly property int circleCount: typeof cutter.e_m_circleNumb === "number" ? cutter.e_m_circleNumb : 0
    KAvailability {
        id: avail
    }
    // The circle shown, 0 .. circleCount - 1.
    property int circleIndex: 0

    onCircleCountChanged: {
        if (circleIndex >= circleCount)
            circleIndex = 0
    }

    // Entry circleIndex of a result list as shown, 4 decimals; "" while none.
    function figure(list) {
        if (circleIndex >= circleCount || !list || circleIndex >= list.length)
            return ""
        return Number(list[circleIndex]).toFixed(4)
    }
    function circleNames(count) {
        var names = []
        for (var i = 1; i <= count; ++i)
            names.push("圆" + i)
        return names
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 12
        anchors.topMargin: 36
        spacing: 6
        enabled: cutter.userPermission > 0 && cutter.isRunning !== true
                 && !(typeof dualPlatform !== "undefined" && dualPlatform.isRunning === true)

        KGroupBox {
            objectName: "resultGroup"
            Layout.fillWidth: true
            title: "圆度测试结果参数"
            enabled: dialog.circleCount > 0

            GridLayout {
                anchors.fill: parent
                columns: 3
                columnSpacing: 8
                rowSpacing: 2

                Label { text: "选择圆：" }
                ComboBox {
                    id: circleChoice
                    objectName: "circleChoice"
                    Layout.columnSpan: 2
                    Layout.fillWidth: true
                    implicitHeight: 28
                    model: dialog.circleNames(dialog.circleCount)
                    onActivated: function (index) {
                        dialog.circleIndex = index
                        addNewFunction.selectErrorMeasureEnt(index)
                    }
                }
                // A choice sets the box's index itself; this keeps it following
                // the circle shown when the results change.
                Binding {
                    target: circleChoice
                    property: "currentIndex"
                    value: dialog.circleCount > 0 ? dialog.circleIndex : -1
                }

                Label { text: "平均半径" }
                Label {
                    objectName: "averageRadius"
                    Layout.fillWidth: true
                    text: dialog.figure(cutter.e_m_averageRadius)
                }
                Item { implicitHeight: 26 }

                Repeater {
                    model: [
                        { caption: "最大半径", list: "e_m_maxRadius" },
                        { caption: "最小半径", list: "e_m_minRadius" },
                        { caption: "最大误差", list: "e_m_maxError" },
                        { caption: "最小误差", list: "e_m_minError" }
                    ]
                    delegate: Label { text: modelData.caption; Layout.row: index + 2; Layout.column: 0 }
                }
                Repeater {
                    model: ["e_m_maxRadius", "e_m_minRadius", "e_m_maxError", "e_m_minError"]
                    delegate: Label {
                        objectName: modelData
                        Layout.row: index + 2
                        Layout.column: 1
                        Layout.fillWidth: true
                        text: dialog.figure(cutter[modelData])
                    }
                }
                Repeater {
                    // type 0 largest radius, 1 smallest, 2 largest deviation, 3 smallest
                    model: 4
                    delegate: KButton {
                        objectName: "locate" + index
                        Layout.row: index + 2
                        Layout.column: 2
                        implicitHeight: 26
                        text: "定位"
                        // It marks the place in the drawing.
                        enabled: avail.editable
                        onClicked: addNewFunction.fitRectPoint(dialog.circleIndex, index)
                    }
                }
            }
        }
        KCheckBox {
            objectName: "useErrorMeasure"
            text: "切割启用误差测定"
            checked: cutter.useErrorMeasure === true
            onToggled: cutter.useErrorMeasure = checked
        }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            KButton {
                objectName: "clearResults"
                text: "清除误差测定结果"
                // It takes the traces out of the drawing.
                enabled: avail.editable
                onClicked: addNewFunction.clearErrorMeasurResual()
            }
            KButton {
                objectName: "startMeasure"
                text: "开始"
                // It starts a dry run: the machine must be free.
                enabled: avail.machineFree
                onClicked: cutter.errorMeasureFunction()
            }
        }
        Item { Layout.fillHeight: true }
    }
}
