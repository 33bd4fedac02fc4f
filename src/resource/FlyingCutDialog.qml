import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The flying cut: the layout type, its settings, and "确定" that lays the
// selection out and makes the next cut job a flying cut. Every field writes its setting at once, so a cancel keeps
// what was typed.
KWindow {
    id: dialog
    width: 400
    height: 470
    titleText: "飞切"

    readonly property int flyType: typeof cutter !== "undefined" && typeof cutter.flyCutType === "number" ? cutter.flyCutType : -1
    // Layout operation of each type.
    readonly property var operations: ["lineFlyCut", "circleFlyCut2", "runwayFlyCut", "autoFlyCut"]
    // Picture of each type's layout, by its file name; the automatic one has none.
    readonly property var pictureNames: ["lineFlyCut", "circleFlyCut", "runWayFlyCut", ""]

    function picture(type) {
        var name = type >= 0 && type < pictureNames.length ? pictureNames[type] : ""
        var list = typeof cutter !== "undefined" && cutter.flyCutImageName !== undefined ? cutter.flyCutImageName : []
        if (name === "")
            return ""
        for (var i = 0; i < list.length; ++i) {
            var url = String(list[i])
            if (url.substring(url.lastIndexOf("/") + 1).split(".")[0] === name)
                return url
        }
        return ""
    }
    function canRun(type) {
        return type >= 0 && type < operations.length && typeof actionDispatch !== "undefined"
               && typeof actionDispatch[operations[type]] === "function"
    }
    function confirm() {
        if (canRun(flyType)) {
            actionDispatch[operations[flyType]]()
            // The next cut job cuts the laid-out figures on the fly.
            cutter.flyCut = true
        }
        closeWindow()
    }

    KComboBox {
        id: typeBox
        objectName: "flyType"
        x: 150
        y: 50
        caption: "类型"
        model: ["矩形飞切", "圆形飞切", "跑道飞切", "智能飞切"]
        currentIndex: dialog.flyType
        enabled: typeof cutter !== "undefined" && cutter.flyCutType !== undefined
        delegate: ItemDelegate {
            width: 100
            text: modelData
            display: AbstractButton.TextUnderIcon
            icon.source: dialog.picture(index)
            icon.color: "transparent"
            icon.width: 80
            icon.height: 60
            highlighted: typeBox.currentIndex === index
        }
        onActivated: function (index) { cutter.flyCutType = index }
    }

    // One page per type; the automatic flying cut has none.
    ColumnLayout {
        objectName: "page0"
        x: 20
        y: 90
        width: parent.width - 40
        spacing: 20
        visible: dialog.flyType === 0
        KComboBox {
            objectName: "startCorner0"
            caption: "类型"
            model: ["左上", "右上", "左下", "右下"]
            currentIndex: userSetting.rectFlyCutStartType
            onActivated: function (index) { userSetting.rectFlyCutStartType = index }
        }
        KSettingField { objectName: "disTol0"; caption: "允许距离偏差："; setting: "rectFlyCutDisTol"; minValue: -900000 }
        KSettingField { objectName: "joinTol0"; caption: "光滑连接最大距离："; setting: "rectFlyCutCornerJoinTol"; minValue: -900000 }
    }

    ColumnLayout {
        objectName: "page1"
        x: 20
        y: 90
        width: parent.width - 40
        spacing: 6 // nine rows above the buttons
        visible: dialog.flyType === 1
        KSettingField { objectName: "maxSpacing1"; caption: "飞行连接两圆最大间距"; unit: "mm"; setting: "circleFlyCutMaxSpacing"; minValue: -900000 }
        RowLayout {
            KCheckBox {
                objectName: "sortCircles"
                text: "圆弧先排序在飞切"
                checked: userSetting.circleFlyCutIsSort
                onToggled: userSetting.circleFlyCutIsSort = checked
            }
            KComboBox {
                objectName: "sortType"
                Layout.fillWidth: true
                model: ["局部最短空移", "从内到外", "从左到右", "从右到左", "从上到下", "从下到上"]
                currentIndex: userSetting.circleFlyCutSortType >= 0 && userSetting.circleFlyCutSortType < 6
                              ? userSetting.circleFlyCutSortType : -1
                onActivated: function (index) { userSetting.circleFlyCutSortType = index }
            }
        }
        KCheckBox {
            objectName: "byPart"
            text: "按零件飞切"
            enabled: false
            checked: userSetting.circleFlyCutIsDoCompoment
            onToggled: userSetting.circleFlyCutIsDoCompoment = checked
        }
        KCheckBox {
            objectName: "fuzzy"
            text: "模糊识别整圆"
            checked: userSetting.circleFlyCutIsFuzzyRecog
            onToggled: userSetting.circleFlyCutIsFuzzyRecog = checked
        }
        KSettingField {
            objectName: "fuzzyTol"
            caption: "识别偏差："
            setting: "circleFlyCutFuzzyRecogTol"
            minValue: -900000
            enabled: userSetting.circleFlyCutIsFuzzyRecog
        }
        KCheckBox {
            objectName: "safe"
            text: "安全飞切"
            checked: userSetting.circleFlyCutIsDoSafe
            onToggled: userSetting.circleFlyCutIsDoSafe = checked
        }
        KCheckBox {
            objectName: "quickInterp"
            text: "使用小圆快速插补"
            checked: userSetting.circleFlyCutIsUseQuickInterp
            onToggled: userSetting.circleFlyCutIsUseQuickInterp = checked
        }
        KSettingField {
            objectName: "quickSpeed"
            caption: "小圆快速插补速度"
            unit: "mm/s"
            setting: "circleFlyCutUseQuickInterpSpeed"
            minValue: -900000
            visible: userSetting.circleFlyCutIsUseQuickInterp
        }
        KSettingField { objectName: "extension"; caption: "延伸长度"; unit: "mm"; setting: "testLenth"; minValue: -900000 }
    }

    ColumnLayout {
        objectName: "page2"
        x: 20
        y: 90
        width: parent.width - 40
        spacing: 20
        visible: dialog.flyType === 2
        KComboBox {
            objectName: "startCorner2"
            caption: "类型"
            model: ["左上", "右上", "左下", "右下"]
            currentIndex: userSetting.rectFlyCutStartType
            onActivated: function (index) { userSetting.rectFlyCutStartType = index }
        }
        KSettingField { objectName: "disTol2"; caption: "允许距离偏差："; setting: "rectFlyCutDisTol"; minValue: -900000 }
        KSettingField { objectName: "joinTol2"; caption: "光滑连接最大距离："; setting: "rectFlyCutCornerJoinTol"; minValue: -900000 }
        KSettingField { objectName: "maxLine2"; caption: "最大飞行线长度"; unit: "mm"; setting: "circleFlyCutMaxSpacing"; minValue: -900000 }
    }

    Row {
        x: dialog.width - 180
        y: dialog.height - 40
        spacing: 10
        KButton {
            objectName: "confirm"
            text: "确定"
            enabled: dialog.drawingEditable && dialog.canRun(dialog.flyType)
            onClicked: dialog.confirm()
        }
        KButton {
            objectName: "cancel"
            text: "取消"
            onClicked: dialog.closeWindow()
        }
    }
}
