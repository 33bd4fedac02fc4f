import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The versions of the program, its libraries and motion card 1, as the
// start-up step read them.
KWindow {
    id: dialog
    objectName: "versionDialog"
    width: 460
    height: 290
    titleText: "版本信息"

    readonly property var job: typeof cutter !== "undefined" ? cutter : null
    readonly property var editor: typeof actionDispatch !== "undefined" ? actionDispatch : null

    readonly property var fields: [
        { caption: "软件版本", name: "appVer" },
        { caption: "视觉版本", name: "verVision" },
        { caption: "运动库日期", name: "mccdllDate" },
        { caption: "飞行库日期", name: "orvTolvanedllDate" },
        { caption: "客户信息", name: "guestInfo" },
        { caption: "固件版本", name: "verROM" },
        { caption: "控制卡版本", name: "verMCC" }
    ]

    function text(owner, name) {
        return owner !== null && owner[name] !== undefined ? String(owner[name]) : ""
    }

    GridLayout {
        x: 24
        y: 44
        width: dialog.width - 48
        columns: 2
        columnSpacing: 16
        rowSpacing: 8
        Repeater {
            model: dialog.fields
            delegate: Label {
                Layout.row: index
                Layout.column: 0
                text: modelData.caption
            }
        }
        Repeater {
            model: dialog.fields
            delegate: TextField {
                objectName: "version:" + modelData.name
                Layout.row: index
                Layout.column: 1
                Layout.fillWidth: true
                readOnly: true
                selectByMouse: true
                text: dialog.text(modelData.name === "appVer" ? dialog.editor : dialog.job, modelData.name)
            }
        }
    }
}
