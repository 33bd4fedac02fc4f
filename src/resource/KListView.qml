import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The curve's points as a table of two editable columns headed by the point
// model's unit texts; a click on a row selects its point. A text that is no
// number is not passed on, and a refused edit shows the stored value again.
ListView {
    id: table
    clip: true
    model: typeof curseModel !== "undefined" ? curseModel : null
    currentIndex: model !== null ? model.currentIndex : -1
    headerPositioning: ListView.OverlayHeader
    header: Rectangle {
        z: 2
        width: table.width
        height: 28
        color: "#e4e7ee"
        RowLayout {
            anchors.fill: parent
            spacing: 0
            Label {
                objectName: "xHeader"
                Layout.preferredWidth: table.width / 2
                text: table.model !== null ? table.model.xUnitString : ""
                horizontalAlignment: Text.AlignHCenter
            }
            Label {
                objectName: "yHeader"
                Layout.preferredWidth: table.width / 2
                text: table.model !== null ? table.model.yUnitString : ""
                horizontalAlignment: Text.AlignHCenter
            }
        }
    }

    // A finite number, or NaN for anything else (blank, letters, trailing text).
    function number(text) {
        var t = text.trim()
        var v = t.length > 0 ? Number(t) : NaN
        return isFinite(v) ? v : NaN
    }

    // The cell texts; reading the scales here makes them refresh when a scale
    // or the display mode changes while the value stays.
    function xText(x) {
        return model !== null && model.isAbsShow !== undefined && model.maxXValue !== undefined
               ? model.getXValueString(x, false) : ""
    }
    function yText(y) {
        var freq = typeof curseManager !== "undefined" && curseManager.freqOrPower
        return model !== null && model.isAbsShow !== undefined && model.maxYValue !== undefined && freq !== undefined
               ? model.getYValueString(y, false) : ""
    }

    delegate: Rectangle {
        id: row
        objectName: "row:" + index
        property int rowIndex: index
        property real rowX: model.x
        property real rowY: model.y
        width: table.width
        height: 32
        color: index === table.currentIndex ? "#cfe0f7" : "transparent"

        MouseArea {
            anchors.fill: parent
            onClicked: curseModel.currentIndex = row.rowIndex
        }
        RowLayout {
            anchors.fill: parent
            spacing: 0
            TextField {
                id: xField
                objectName: "x:" + row.rowIndex
                Layout.preferredWidth: table.width / 2
                text: table.xText(row.rowX)
                onPressed: curseModel.currentIndex = row.rowIndex
                onEditingFinished: {
                    if (!isNaN(table.number(text)))
                        curseModel.actSetAt(row.rowIndex, curseModel.setXValueString(text.trim()), row.rowY)
                    text = Qt.binding(function () { return table.xText(row.rowX) })
                }
            }
            TextField {
                id: yField
                objectName: "y:" + row.rowIndex
                Layout.preferredWidth: table.width / 2
                text: table.yText(row.rowY)
                onPressed: curseModel.currentIndex = row.rowIndex
                onEditingFinished: {
                    if (!isNaN(table.number(text)))
                        curseModel.actSetAt(row.rowIndex, row.rowX, curseModel.setYValueString(text.trim()))
                    text = Qt.binding(function () { return table.yText(row.rowY) })
                }
            }
        }
    }
}
