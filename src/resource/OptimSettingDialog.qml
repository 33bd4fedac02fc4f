import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// What a drawing import tidies (splines, duplicate lines, joins, tiny shapes)
// and which automatic ordering it applies. The controls edit the facade's
// copies of the page "autoOptimize", loaded when the dialog opens; "保存"
// writes them. Nothing can be changed while a job or the exchange table runs.
KWindow {
    id: dialog
    objectName: "optimSettingDialog"
    width: content.implicitWidth + 40
    height: content.implicitHeight + 70
    titleText: "优化设置"

    readonly property var facade: typeof addNewFunction !== "undefined" ? addNewFunction : null
    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var table: typeof dualPlatform !== "undefined" ? dualPlatform : null
    readonly property var user: typeof userSetting !== "undefined" ? userSetting : null
    readonly property bool idle: !(job !== null && job.isRunning === true) && !(table !== null && table.isRunning === true)
    readonly property bool editable: idle && job !== null && job.userPermission > 0

    readonly property var orderings: ["autoLeftToRightT", "autoUpToDownT", "autoNearT"]
    function copy(name) {
        return facade !== null && facade[name] === true
    }
    // At most one ordering: the chosen one set, the others cleared; "" none.
    function chooseOrdering(chosen) {
        for (var i = 0; i < orderings.length; ++i) {
            var on = orderings[i] === chosen
            if (facade[orderings[i]] !== on)
                facade[orderings[i]] = on
        }
    }

    onOpenWindow: if (facade !== null) facade.openWindowLoadSetUp("autoOptimize")

    // One choice of the ordering ("" none); it shows the copies.
    component Ordering: RadioButton {
        id: choice
        property string copyName: ""
        objectName: copyName
        autoExclusive: false
        checked: dialog.ordering === copyName
        onClicked: {
            dialog.chooseOrdering(copyName)
            checked = Qt.binding(function () { return dialog.ordering === choice.copyName })
        }
    }
    // The ordering the copies hold, "" for none.
    readonly property string ordering: copy("autoLeftToRightT") ? "autoLeftToRightT"
                                       : copy("autoUpToDownT") ? "autoUpToDownT"
                                       : copy("autoNearT") ? "autoNearT" : ""

    component Tidy: RowLayout {
        property alias text: box.text
        property alias name: box.name
        property alias tolLabel: tol.label
        property alias tolName: tol.name
        spacing: 12
        KCopyCheckBox { id: box; Layout.preferredWidth: 180 }
        KPositionField { id: tol; unit: "mm"; minValue: 0 }
    }

    ColumnLayout {
        id: content
        x: 20
        y: 40
        spacing: 8
        enabled: dialog.editable

        KGroupBox {
            title: "导入优化"
            ColumnLayout {
                spacing: 2
                Tidy { text: "自动样条转多段"; name: "autoSplineToPolylineT"; tolLabel: "样条精度"; tolName: "splineToPolylineTolT" }
                Tidy { text: "自动删除重复线"; name: "autoDropOverlapT"; tolLabel: "重复线精度"; tolName: "overlapTolT" }
                Tidy { text: "自动合并相连线"; name: "autoJoinT"; tolLabel: "合并精度"; tolName: "joinTolT" }
                Tidy { text: "自动删除微小图形"; name: "autoDropTinyT"; tolLabel: "微小尺寸"; tolName: "tinyTolT" }
                // The user settings themselves: the ribbon's "等距点转线" reads the
                // direction too, so it is no page copy and needs no "保存".
                RowLayout {
                    spacing: 12
                    KCheckBox {
                        objectName: "autoPointsToLines"
                        Layout.preferredWidth: 180
                        text: "自动等距点转线"
                        enabled: dialog.user !== null
                        checked: dialog.user !== null && dialog.user.autoPointsToLines === true
                        onToggled: dialog.user.autoPointsToLines = checked
                    }
                    KCheckBox {
                        objectName: "pointsToLinesLR"
                        text: "横线"
                        enabled: dialog.user !== null
                        checked: dialog.user !== null && dialog.user.pointsToLinesLR === true
                        onToggled: dialog.user.pointsToLinesLR = checked
                    }
                }
            }
        }
        KGroupBox {
            title: "自动排序"
            Layout.fillWidth: true
            GridLayout {
                columns: 2
                Ordering { text: "自动从左往右"; copyName: "autoLeftToRightT" }
                Ordering { text: "自动从上到下"; copyName: "autoUpToDownT" }
                Ordering { text: "自动局部最近"; copyName: "autoNearT" }
                Ordering { objectName: "noOrdering"; text: "禁用自动排序"; copyName: "" }
            }
        }
        KButton {
            objectName: "saveButton"
            Layout.alignment: Qt.AlignRight
            text: "保存"
            onClicked: dialog.facade.saveSetUp("autoOptimize")
        }
    }
}
