import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The speed-curve editor of one layer: the chart and the point table of the
// curve the store has selected, the choice between the power and the frequency
// curve, the point buttons and the curve file of the layer. Every edit of the
// points reaches the store at once; the display settings after they change.
KWindow {
    id: dialog
    objectName: "editCurseChart"
    width: 900
    height: 600
    titleText: "工艺" + (manager !== null ? manager.layerIndex : "") + " 速度曲线    点数: "
               + (model !== null ? model.currentCount : 0)

    readonly property var manager: typeof curseManager !== "undefined" ? curseManager : null
    readonly property var model: typeof curseModel !== "undefined" ? curseModel : null
    readonly property var dispatch: typeof actionDispatch !== "undefined" ? actionDispatch : null

    function upload() {
        if (model !== null)
            model.upload()
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 10
        anchors.topMargin: 36
        spacing: 10

        KChart {
            objectName: "chartHost"
            Layout.minimumWidth: 400
            Layout.fillWidth: true
            Layout.fillHeight: true
            chart: typeof curseView !== "undefined" ? curseView : null
        }

        ColumnLayout {
            Layout.preferredWidth: 270
            Layout.maximumWidth: 270
            Layout.fillHeight: true
            spacing: 6

            RowLayout {
                spacing: 6
                KButton {
                    objectName: "powerCurve"
                    text: "速度/功率"
                    highlighted: hovered || (dialog.manager !== null && !dialog.manager.freqOrPower)
                    onClicked: dialog.manager.freqOrPower = false
                }
                KButton {
                    objectName: "freqCurve"
                    text: "速度/频率"
                    highlighted: hovered || (dialog.manager !== null && dialog.manager.freqOrPower)
                    onClicked: dialog.manager.freqOrPower = true
                }
                KButton {
                    objectName: "copyCurve"
                    text: "复制"
                    onClicked: dialog.manager.copyToOther()
                }
            }

            KListView {
                objectName: "pointTable"
                Layout.fillWidth: true
                Layout.fillHeight: true
            }

            RowLayout {
                spacing: 6
                KButton { objectName: "addPoint"; text: "添加"; onClicked: dialog.model.actBtnAdd() }
                KButton { objectName: "deletePoint"; text: "删除"; onClicked: dialog.model.actDelete() }
                KButton { objectName: "clearPoints"; text: "清除"; onClicked: dialog.model.actClear() }
            }
            KCheckBox {
                objectName: "absShow"
                text: "绝对值显示"
                checked: dialog.model !== null && dialog.model.isAbsShow
                onToggled: {
                    dialog.model.isAbsShow = checked
                    dialog.upload()
                }
            }
            KComboBox {
                objectName: "showType"
                caption: "平滑方式"
                model: ["分段", "线性", "平滑"]
                currentIndex: dialog.model !== null ? dialog.model.showType : 2
                onActivated: function (i) {
                    dialog.model.showType = i
                    dialog.upload()
                }
            }
            RowLayout {
                spacing: 6
                KButton {
                    objectName: "exportCurve"
                    text: "导出"
                    enabled: dialog.dispatch !== null && typeof dialog.dispatch.saveOneLayerCurse === "function"
                    onClicked: dialog.dispatch.saveOneLayerCurse(dialog.manager.layerIndex)
                }
                KButton {
                    objectName: "importCurve"
                    text: "导入"
                    enabled: dialog.dispatch !== null && typeof dialog.dispatch.loadOneLayerCurse === "function"
                    onClicked: dialog.dispatch.loadOneLayerCurse(dialog.manager.layerIndex)
                }
                KButton {
                    objectName: "confirm"
                    text: "确定"
                    onClicked: {
                        dialog.upload()
                        dialog.closeWindow()
                    }
                }
            }
        }
    }
}
