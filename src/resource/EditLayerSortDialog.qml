import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The layer order: each row's layer, how many shapes it holds and the rule
// that orders them; rows move up and down, and OK orders every cut entity
// layer by layer.
KWindow {
    id: dialog
    objectName: "editLayerSortDialog"
    width: 480
    height: 670
    titleText: "图层排序设置"

    property var model: typeof layerSortModel !== "undefined" ? layerSortModel : null
    property var dispatch: typeof actionDispatch !== "undefined" ? actionDispatch : null
    // The labels of sort types 0 .. 9, in code order.
    readonly property var sortTypeNames: ["从左到右", "从右到左", "从小到大", "从上到下", "从下到上",
                                          "从大到小", "从内到外", "从外到内", "局部最近", "自定义方向"]

    // As the ribbon names and colours the layers.
    function layerCaption(i) {
        return i === 0 ? "Mark层" : "工艺" + i
    }
    function layerColor(i) {
        var colors = dispatch !== null && dispatch.layerColor !== undefined ? dispatch.layerColor : []
        return i < colors.length ? colors[i] : "gray"
    }

    onOpenWindow: {
        if (model)
            model.updateEntitysCount()
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 40 // below the title
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Label { Layout.preferredWidth: 50; text: "顺序" }
            Label { Layout.preferredWidth: 80; text: "图层" }
            Label { Layout.preferredWidth: 60; text: "数量" }
            Label { Layout.fillWidth: true; text: "排序方式" }
        }

        ListView {
            id: rows
            objectName: "layerRows"
            Layout.fillWidth: true
            Layout.fillHeight: true
            clip: true
            model: dialog.model
            currentIndex: dialog.model ? dialog.model.currentIndex : -1
            delegate: Rectangle {
                id: row
                // The row's roles, read here: inside the combo box "model" is its own list.
                property int rowLayer: model.layerIndex
                property int rowCount: model.entityCount
                property int rowSortType: model.sortType
                property int rowIndex: index
                width: rows.width
                height: 32
                color: index === rows.currentIndex ? "#cfe0f7" : "transparent"
                MouseArea {
                    anchors.fill: parent
                    onClicked: if (dialog.model) dialog.model.currentIndex = index
                }
                RowLayout {
                    anchors.fill: parent
                    Label { objectName: "step" + row.rowIndex; Layout.preferredWidth: 50; text: String(row.rowIndex) }
                    Label {
                        objectName: "layer" + row.rowIndex
                        Layout.preferredWidth: 80
                        text: dialog.layerCaption(row.rowLayer)
                        color: dialog.layerColor(row.rowLayer)
                        font.bold: true
                    }
                    Label { Layout.preferredWidth: 60; text: String(row.rowCount) }
                    ComboBox {
                        objectName: "sortType" + row.rowIndex
                        Layout.fillWidth: true
                        implicitHeight: 28
                        // Row 0 holds layer 0, which is never cut.
                        enabled: row.rowIndex > 0
                        model: dialog.sortTypeNames
                        // Codes past 9 read as the custom direction, as the ordering takes them.
                        currentIndex: row.rowSortType >= 0 && row.rowSortType <= 9 ? row.rowSortType : 9
                        onActivated: function (i) {
                            if (dialog.model)
                                dialog.model.setSortType(row.rowIndex, i)
                        }
                    }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            KButton {
                objectName: "up"
                text: "上移"
                onClicked: if (dialog.model) dialog.model.toUp()
            }
            KButton {
                objectName: "down"
                text: "下移"
                onClicked: if (dialog.model) dialog.model.toDown()
            }
            KButton {
                objectName: "ok"
                enabled: dialog.drawingEditable
                text: "确定"
                onClicked: {
                    if (dialog.dispatch)
                        dialog.dispatch.layerSort()
                    dialog.closeWindow()
                }
            }
        }
    }
}
