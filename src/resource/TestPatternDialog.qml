import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The pattern cut to calibrate the camera against the head: its type, size and
// focus. The controls edit the facade's copies of the page "testCutshape",
// loaded when the dialog opens; "保存" writes them. "切割" cuts the pattern as
// last saved.
KWindow {
    id: dialog
    objectName: "testPatternDialog"
    width: content.implicitWidth + 40
    height: content.implicitHeight + 70
    titleText: "切割相机校准图形参数设置"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property bool idle: !(job !== null && job.isRunning === true) && !(table !== null && table.isRunning === true)
    readonly property bool editable: idle && job !== null && job.userPermission > 0
    readonly property int patternType: facade !== null ? facade.selectModelT : 0

    onOpenWindow: if (facade !== null) facade.openWindowLoadSetUp("testCutshape")

    ColumnLayout {
        id: content
        x: 20
        y: 40
        spacing: 6
        enabled: dialog.editable

        KComboBox {
            objectName: "selectModel"
            caption: "类型"
            model: ["十字", "圆", "正方形"]
            currentIndex: dialog.patternType
            Layout.preferredWidth: 200
            onActivated: function (i) { dialog.facade.selectModelT = i }
        }
        KPositionField {
            label: ["十字半径", "圆半径", "半边长"][Math.max(0, Math.min(2, dialog.patternType))]
            name: "testModelParamT"; unit: "mm"; minValue: 0
        }
        KPositionField { label: "焦点"; name: "testModelFocusZT"; unit: "mm"; motor: 3; idle: dialog.idle }
        RowLayout {
            Layout.alignment: Qt.AlignRight
            spacing: 8
            KButton {
                objectName: "runButton"
                text: "切割"
                enabled: dialog.job !== null && typeof dialog.job.cutTestModel === "function"
                onClicked: dialog.job.cutTestModel()
            }
            KButton {
                objectName: "saveButton"
                text: "保存"
                onClicked: dialog.facade.saveSetUp("testCutshape")
            }
        }
    }
}
