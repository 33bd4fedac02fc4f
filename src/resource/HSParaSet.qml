import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The locator's and the line finder's settings of the vision view ("定位参数"):
// effort levels, polarity and the rotation and scale ranges or fixed values
// of the locator, the search settings of the edge finder. "应用" hands them to
// the locator, or to the line finder while edge recognition is chosen; the
// view answers with its own message. A running job reads them at its next
// mark: they wait until it has ended.
KWindow {
    id: dialog
    objectName: "hsParaSet"
    width: 560
    height: 470
    titleText: "定位参数"

    property var view: typeof visionView !== "undefined" ? visionView : null
    property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    property var job: typeof cutter !== "undefined" ? cutter : null
    // A job runs or its thread still closes: it reads these at its next mark.
    readonly property bool jobReading: job !== null && (job.isRunning === true
                                                        || ["加工中", "加工停止中"].indexOf(job.machineBusy) >= 0)

    function value(name, fallback) {
        return view !== null && view[name] !== undefined ? view[name] : fallback
    }
    // Every setting here goes through the facade's entry of the settings a job reads.
    function settingFree(name) {
        return facade !== null && !(jobReading && facade.readByJob(name))
    }
    function setValue(name, v) {
        if (facade !== null)
            facade.setJobSetting(name, v)
    }

    component Field: RowLayout {
        id: number
        property string label: ""
        property string key: ""
        property real fallback: 0
        property int decimals: 0
        property real from: -100000
        property real to: 100000
        spacing: 4
        Label { text: number.label; Layout.preferredWidth: 84 }
        TextField {
            objectName: "field_" + number.key
            Layout.fillWidth: true
            selectByMouse: true
            enabled: dialog.settingFree(number.key)
            text: Number(dialog.value(number.key, number.fallback)).toFixed(number.decimals)
            validator: DoubleValidator { bottom: number.from; top: number.to; decimals: number.decimals }
            onEditingFinished: {
                var v = parseFloat(text)
                dialog.setValue(number.key, number.decimals === 0 ? Math.round(v) : v)
                text = Qt.binding(function () { return Number(dialog.value(number.key, number.fallback)).toFixed(number.decimals) })
            }
        }
    }
    component Choice: RowLayout {
        id: choice
        property string label: ""
        property string key: ""
        property var names: []
        spacing: 4
        Label { text: choice.label; Layout.preferredWidth: 84 }
        ComboBox {
            objectName: "choice_" + choice.key
            Layout.fillWidth: true
            model: choice.names
            enabled: dialog.settingFree(choice.key)
            currentIndex: dialog.value(choice.key, 0)
            onActivated: function (index) {
                dialog.setValue(choice.key, index)
                currentIndex = Qt.binding(function () { return dialog.value(choice.key, 0) })
            }
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 10
        anchors.topMargin: 34
        spacing: 8

        RowLayout {
            Layout.fillWidth: true
            Layout.fillHeight: true
            spacing: 10

            GroupBox {
                title: "定位"
                Layout.fillWidth: true
                Layout.preferredWidth: 1 // both groups alike
                Layout.fillHeight: true
                ColumnLayout {
                    anchors.fill: parent
                    Field { label: "定位等级"; key: "locatorLevel"; fallback: 5; from: 0; to: 10 }
                    Field { label: "识别等级"; key: "recognizeLevel"; fallback: 5; from: 0; to: 10 }
                    Choice { label: "极性"; key: "polarityIndex"; names: ["Normal", "Reverse", "NormalAndReverse", "Don't Care"] }
                    CheckBox {
                        objectName: "check_enableFixAngle"
                        text: "固定角度"
                        enabled: dialog.settingFree("enableFixAngle")
                        checked: dialog.value("enableFixAngle", false)
                        onToggled: {
                            dialog.setValue("enableFixAngle", checked)
                            checked = Qt.binding(function () { return dialog.value("enableFixAngle", false) })
                        }
                    }
                    Field { label: "角度 (°)"; key: "userAngle"; fallback: 10; decimals: 2; visible: dialog.value("enableFixAngle", false) }
                    Field { label: "最小角度 (°)"; key: "hsMinAngle"; fallback: -10; decimals: 2; visible: !dialog.value("enableFixAngle", false) }
                    Field { label: "最大角度 (°)"; key: "hsMaxAngle"; fallback: 10; decimals: 2; visible: !dialog.value("enableFixAngle", false) }
                    CheckBox {
                        objectName: "check_enableScaleFactor"
                        text: "固定缩放"
                        enabled: dialog.settingFree("enableScaleFactor")
                        checked: dialog.value("enableScaleFactor", false)
                        onToggled: {
                            dialog.setValue("enableScaleFactor", checked)
                            checked = Qt.binding(function () { return dialog.value("enableScaleFactor", false) })
                        }
                    }
                    Field { label: "缩放"; key: "userScaleFactor"; fallback: 1; decimals: 3; visible: dialog.value("enableScaleFactor", false) }
                    Field { label: "最小缩放"; key: "hsMinscaleRatio"; fallback: 0.8; decimals: 3; visible: !dialog.value("enableScaleFactor", false) }
                    Field { label: "最大缩放"; key: "hsMaxscaleRatio"; fallback: 1.2; decimals: 3; visible: !dialog.value("enableScaleFactor", false) }
                    Item { Layout.fillHeight: true }
                }
            }

            GroupBox {
                title: "边缘查找"
                Layout.fillWidth: true
                Layout.preferredWidth: 1 // both groups alike
                Layout.fillHeight: true
                ColumnLayout {
                    anchors.fill: parent
                    Field { label: "采样等级"; key: "subSampleLevel"; fallback: 1; from: 0; to: 100 }
                    Field { label: "角度偏差 (°)"; key: "maxAngleDeviation"; fallback: 5; decimals: 1; from: 0; to: 360 }
                    Choice { label: "极性"; key: "finderPolarMode"; names: ["DarkToLight", "LightToDark", "Either", "DontCare"] }
                    Choice { label: "搜索方式"; key: "finderSearchMode"; names: ["BestLine", "ClosestToGuideline", "MaximumNegativeXOffset", "MaximumPositiveXOffset"] }
                    Choice { label: "对比度阈值"; key: "finderContrastThresMode"; names: ["Low", "Normal", "High", "FixedValue"] }
                    Label {
                        Layout.fillWidth: true
                        wrapMode: Text.WordWrap
                        color: "#606060"
                        text: "识别类型为“边缘”时，应用的是边缘查找参数；其余类型应用定位参数。"
                    }
                    Item { Layout.fillHeight: true }
                }
            }
        }

        RowLayout {
            Layout.alignment: Qt.AlignRight
            Button {
                objectName: "applyHsParas"
                text: "应用"
                enabled: dialog.view !== null && dialog.settingFree("applyHsParas")
                onClicked: dialog.facade.runJobSetting("applyHsParas", [])
            }
            Button { text: "关闭"; onClicked: dialog.closeWindow() }
        }
    }
}
