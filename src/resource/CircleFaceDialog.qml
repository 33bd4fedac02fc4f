import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// Cutting on a spherical face: where the face starts on the active table, the
// area where it applies, its chord and height and whether it bulges up or
// down. The controls edit the facade's copies of the page "circleFaceShet",
// loaded when the dialog opens; "保存" writes them and redraws the face.
KWindow {
    id: dialog
    objectName: "circleFaceDialog"
    width: content.implicitWidth + 40
    height: content.implicitHeight + 70
    titleText: "2.5D球面"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property var user: typeof userSetting !== "undefined" ? userSetting : null
    readonly property var editor: typeof actionDispatch !== "undefined" ? actionDispatch : null
    // The zero waits, as the choice of table does, for a job, an
    // identification and a travel: they move and measure with it.
    readonly property bool zeroFree: editor !== null && typeof editor.setDrelativeZero === "function"
                                     && job !== null && job.tableSwitchBusy === ""
    readonly property bool idle: !(job !== null && job.isRunning === true) && !(table !== null && table.isRunning === true)
    readonly property bool editable: idle && job !== null && job.userPermission > 0
    // The second table's fields in place of the first's.
    readonly property string p: table !== null && table.isPlatform2 === true ? "2" : ""

    onOpenWindow: {
        if (facade !== null)
            facade.openWindowLoadSetUp("circleFaceShet")
        face.requestPaint()
    }

    ColumnLayout {
        id: content
        x: 20
        y: 40
        spacing: 6
        enabled: dialog.editable

        RowLayout {
            spacing: 16
            ColumnLayout {
                spacing: 4
                KCopyCheckBox { text: "是否启用球面"; name: "circleFace_EnableT" }
                KPositionField { label: "球面起点X坐标"; labelWidth: 120; name: "circleFace_StartX" + dialog.p + "T"; unit: "mm" }
                KPositionField { label: "球面起Y点坐标"; labelWidth: 120; name: "circleFace_StartY" + dialog.p + "T"; unit: "mm" }
                KPositionField { label: "生效区域X长度"; labelWidth: 120; name: "circleRectWidth" + dialog.p + "T"; unit: "mm"; minValue: 0 }
                KPositionField { label: "生效区域Y长度"; labelWidth: 120; name: "circleRectHeight" + dialog.p + "T"; unit: "mm"; minValue: 0 }
                KPositionField { label: "弦长"; labelWidth: 120; name: "circleFace_ChordWidthT"; unit: "mm"; minValue: 0 }
                KPositionField { label: "材料高度"; labelWidth: 120; name: "circleFace_ChordHeightT"; unit: "mm"; minValue: 0 }
                KComboBox {
                    objectName: "circleFace_Type"
                    caption: "放置类型"
                    model: ["凸面", "凹面"]
                    currentIndex: dialog.facade !== null ? dialog.facade.circleFace_TypeT : 0
                    Layout.preferredWidth: 200
                    onActivated: function (i) {
                        dialog.facade.circleFace_TypeT = i
                        face.requestPaint()
                    }
                }
            }
            // The face's section: its chord and the cap over or under it.
            Canvas {
                id: face
                objectName: "faceDrawing"
                Layout.preferredWidth: 220
                Layout.preferredHeight: 160
                Layout.alignment: Qt.AlignTop
                onPaint: {
                    var ctx = getContext("2d")
                    ctx.reset()
                    ctx.fillStyle = "#ffffff"
                    ctx.fillRect(0, 0, width, height)
                    var f = dialog.facade
                    var chord = f !== null ? f.circleFace_ChordWidthT : 0
                    var rise = f !== null ? f.circleFace_ChordHeightT : 0
                    var convex = f === null || f.circleFace_TypeT === 0
                    var base = height / 2
                    var w = width - 40
                    // Drawn to scale, but a rise is always seen.
                    var h = chord > 0 && rise > 0 ? Math.max(6, Math.min(height / 2 - 20, w * rise / chord)) : 0
                    ctx.strokeStyle = "#888"
                    ctx.beginPath(); ctx.moveTo(20, base); ctx.lineTo(20 + w, base); ctx.stroke()
                    ctx.strokeStyle = "#1f6fd1"
                    ctx.lineWidth = 2
                    ctx.beginPath()
                    ctx.moveTo(20, base)
                    ctx.quadraticCurveTo(20 + w / 2, convex ? base - 2 * h : base + 2 * h, 20 + w, base)
                    ctx.stroke()
                    ctx.fillStyle = "#333"
                    ctx.fillText("弦长 " + chord + " mm", 24, height - 8)
                    ctx.fillText("高 " + rise + " mm", 24, 14)
                }
            }
        }
        RowLayout {
            spacing: 8
            KCheckBox {
                objectName: "isSphereFollow"
                text: "跟随相机"
                enabled: dialog.user !== null
                checked: dialog.user !== null && dialog.user.isSphereFollow === true
                onToggled: dialog.user.isSphereFollow = checked
            }
            // The zero at a corner or middle of the selection's box, or of its
            // circle; every choice sets it, the one shown included.
            KComboBox {
                objectName: "zeroPosition"
                caption: "零点位置"
                model: ["左上为零点", "右上为零点", "左下为零点", "右下为零点", "左中", "上中", "左中(圆)", "上中(圆)"]
                enabled: dialog.zeroFree
                Layout.preferredWidth: 200
                onActivated: function (row) { dialog.editor.setDrelativeZero(row) }
            }
            KButton {
                objectName: "cameraAsZero"
                text: "相机为零点"
                enabled: dialog.zeroFree
                onClicked: dialog.editor.setDrelativeZero(8)
            }
            Item { Layout.fillWidth: true }
            KButton {
                objectName: "saveButton"
                text: "保存"
                onClicked: {
                    dialog.facade.saveSetUp("circleFaceShet")
                    face.requestPaint()
                }
            }
        }
    }
}
