import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The focus-height test: its parameters, a jog pad, the start and stop of the
// test, and the choice of the best line, whose height can become the laser's
// default focus position.
KWindow {
    id: dialog
    objectName: "focusAndHeighDebugDialog"
    width: 860
    height: 560
    titleText: "焦点与高度调试"

    property var focusTest: typeof focusHightDebugPro !== "undefined" ? focusHightDebugPro : null
    property var laser: typeof laserAllTyep !== "undefined" ? laserAllTyep : null
    property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property int laserType: typeof addNewFunction !== "undefined" && addNewFunction.laserTypeIndeT !== undefined
                                     ? addNewFunction.laserTypeIndeT : 0
    readonly property bool running: job !== null && job.isRunning === true
    // The machine buttons follow the job controller's interlock; "停止" is the
    // running test's own end, and only that.
    readonly property bool machineFree: job !== null && job.machineBusy === ""
    readonly property bool testRunning: job !== null && job.heldAction === "焦点测试"
    readonly property bool editable: !running && job !== null && job.userPermission > 0
                                     && !(typeof dualPlatform !== "undefined" && dualPlatform.isRunning === true)
    property real jogStep: 5

    function value(name) {
        return focusTest !== null && focusTest[name] !== undefined ? focusTest[name] : 0
    }

    component Field: RowLayout {
        property string label: ""
        property string name: ""
        property var target: dialog.focusTest
        property bool whole: false
        property bool shown: true
        property bool editableHere: true
        property string display: ""
        visible: shown
        Label { text: parent.label; Layout.preferredWidth: 80 }
        TextField {
            Layout.preferredWidth: 100
            enabled: dialog.editable && parent.editableHere
            text: parent.display !== "" ? parent.display
                  : (parent.target !== null && parent.target[parent.name] !== undefined ? parent.target[parent.name] : "")
            validator: RegularExpressionValidator { regularExpression: /-?\d{1,6}(\.\d*)?/ }
            onEditingFinished: {
                if (parent.target === null)
                    return
                var v = parent.whole ? parseInt(text) : parseFloat(text)
                if (parent.name === "lineCount" && !(v > 0))
                    v = 1
                if (parent.name === "duty")
                    v = Math.min(100, Math.max(1, v))
                parent.target[parent.name] = v
            }
        }
    }

    RowLayout {
        anchors.fill: parent
        anchors.margins: 16
        anchors.topMargin: 40
        spacing: 20

        ColumnLayout {
            spacing: 4
            Field { label: "加工速度"; name: "processSpeed" }
            Field { label: "线加速度"; name: "lineAcceleration" }
            Field {
                label: "频率"; name: "frequency"
                editableHere: !dialog.value("usePso")
                display: dialog.value("usePso") && dialog.value("pointSpacing") > 0
                         ? Math.round(dialog.value("processSpeed") / dialog.value("pointSpacing") * 1000) : ""
            }
            Field {
                label: "点间距"; name: "pointSpacing"
                editableHere: dialog.value("usePso") === true
                display: !dialog.value("usePso") && dialog.value("frequency") > 0
                         ? Math.round(dialog.value("processSpeed") / dialog.value("frequency") * 1000) : ""
            }
            Field { label: "占空比"; name: "duty" }
            RowLayout {
                visible: dialog.laserType === 1
                Label { text: "工作模式"; Layout.preferredWidth: 80 }
                ComboBox {
                    enabled: dialog.editable
                    model: dialog.focusTest !== null ? dialog.focusTest.f_workModle : []
                    currentIndex: dialog.value("f_workModleInde")
                    onActivated: dialog.focusTest.f_workModleInde = currentIndex
                }
            }
            Field { label: "功率"; name: "f_moPapower"; shown: dialog.laserType === 2 }
            Field { label: "Q脉宽"; name: "f_moPaPlusWidth"; shown: dialog.laserType === 2 }
            RowLayout {
                Field { label: "起始高度"; name: "startHight" }
                KButton {
                    text: "当前"
                    enabled: dialog.editable
                    onClicked: if (typeof motionManager !== "undefined" && motionManager.currentZ !== undefined)
                                   dialog.focusTest.startHight = motionManager.currentZ
                }
            }
            Field { label: "高度步进"; name: "hightLevel" }
            Field { label: "直线长度"; name: "lineLength" }
            Field { label: "直线间距"; name: "lineSpacing" }
            Field { label: "直线数目"; name: "lineCount"; whole: true }
            RowLayout {
                Label { text: "直线类型"; Layout.preferredWidth: 80 }
                ComboBox {
                    enabled: dialog.editable
                    model: ["横线", "竖线"]
                    currentIndex: dialog.value("lineType")
                    onActivated: {
                        dialog.focusTest.lineType = currentIndex
                        if (typeof actionDispatch !== "undefined" && typeof actionDispatch.selectType === "function")
                            actionDispatch.selectType(currentIndex)
                    }
                }
            }
            Field { label: "脉宽"; name: "testPulseWidth"; target: dialog.laser; shown: dialog.laserType !== 4 }
            CheckBox {
                text: "使用硬PSO模式"
                visible: dialog.laserType !== 2
                enabled: dialog.editable
                checked: dialog.value("usePso") === true
                onToggled: dialog.focusTest.usePso = checked
            }
        }

        ColumnLayout {
            spacing: 10
            GroupBox {
                title: "点动"
                GridLayout {
                    columns: 3
                    Repeater {
                        // axis, direction, caption
                        model: [[2, 1, "Y+"], [3, -1, "Z+"], [1, -1, "X-"], [1, 1, "X+"], [2, -1, "Y-"], [3, 1, "Z-"]]
                        KButton {
                            objectName: "focusJog:" + modelData[2]
                            text: modelData[2]
                            enabled: dialog.machineFree
                            onClicked: if (dialog.job && typeof dialog.job.jogHandleStep === "function")
                                           dialog.job.jogHandleStep(dialog.jogStep, modelData[1], modelData[0])
                        }
                    }
                    KButton {
                        text: "Y2+"
                        enabled: dialog.machineFree
                        visible: typeof machineSetting !== "undefined" && machineSetting.useDoublePlat === true
                        onClicked: if (dialog.job && typeof dialog.job.jogHandleStep === "function")
                                       dialog.job.jogHandleStep(dialog.jogStep, 1, 4)
                    }
                    KButton {
                        text: "Y2-"
                        enabled: dialog.machineFree
                        visible: typeof machineSetting !== "undefined" && machineSetting.useDoublePlat === true
                        onClicked: if (dialog.job && typeof dialog.job.jogHandleStep === "function")
                                       dialog.job.jogHandleStep(dialog.jogStep, -1, 4)
                    }
                    ComboBox {
                        model: [0.001, 0.01, 0.1, 0.5, 1, 5, 10, 50, 100]
                        currentIndex: 5
                        onActivated: dialog.jogStep = model[currentIndex]
                    }
                }
            }
            GroupBox {
                title: "写入调试参数"
                ColumnLayout {
                    RowLayout {
                        Label { text: "选择第几条直线" }
                        ComboBox {
                            objectName: "lineChooser"
                            model: Math.max(1, dialog.value("lineCount"))
                            displayText: currentIndex + 1
                            onActivated: function (index) {
                                dialog.focusTest.whichLine = index
                                if (typeof actionDispatch !== "undefined" && typeof actionDispatch.selectLayer === "function")
                                    actionDispatch.selectLayer(index)
                                dialog.focusTest.nozzleHight = index * dialog.value("hightLevel") + dialog.value("startHight")
                            }
                        }
                    }
                    Label { objectName: "focusPosition"; text: "焦点位置：" + dialog.value("nozzleHight") }
                    KButton {
                        text: "设为默认"
                        enabled: dialog.editable
                        onClicked: if (dialog.laser) dialog.laser.focusPosZ = dialog.value("nozzleHight")
                    }
                }
            }
            RowLayout {
                KButton {
                    objectName: "focusStart"
                    text: "开始"
                    enabled: dialog.machineFree
                    onClicked: dialog.focusTest.start()
                }
                KButton {
                    objectName: "focusStop"
                    text: "停止"
                    enabled: dialog.testRunning
                    onClicked: dialog.focusTest.stop()
                }
            }
        }
    }
}
