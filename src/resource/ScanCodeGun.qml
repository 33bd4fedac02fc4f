import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The networked barcode scanner: its address, the link, and the last code.
// Closing the dialog keeps the address and port.
KWindow {
    id: dialog
    objectName: "scanCodeGunDialog"
    width: 440
    height: 280
    titleText: "扫码枪通讯"

    property var gun: typeof scanCodeGun !== "undefined" ? scanCodeGun : null
    readonly property bool permitted: typeof cutter !== "undefined" && cutter.userPermission > 0

    function value(name) {
        return gun !== null && gun[name] !== undefined ? gun[name] : ""
    }

    onVisibleChanged: if (!visible && gun !== null) gun.saveSetup()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 44
        spacing: 10

        KLableBox {
            objectName: "linkState"
            lampState: dialog.value("scanCodeGunConnSecusse") === true
            text: "链接状态: " + dialog.value("scanCodeGun_connectState")
        }
        GridLayout {
            columns: 2
            Label { text: "服务器IP:" }
            TextField {
                objectName: "gunIp"
                placeholderText: "192.168.0.9"
                Layout.preferredWidth: 200
                enabled: dialog.permitted
                text: dialog.value("scanCodeGun_destIp")
                onTextEdited: if (dialog.gun) dialog.gun.scanCodeGun_destIp = text
            }
            Label { text: "服务器端口:" }
            TextField {
                objectName: "gunPort"
                placeholderText: "2453"
                Layout.preferredWidth: 200
                enabled: dialog.permitted
                text: dialog.value("scanCodeGun_destPort")
                validator: RegularExpressionValidator { regularExpression: /\d{0,5}/ }
                onTextEdited: if (dialog.gun) dialog.gun.scanCodeGun_destPort = text
            }
            Label { text: "最近条码:" }
            Label {
                objectName: "lastCode"
                Layout.preferredWidth: 200
                elide: Text.ElideRight
                text: dialog.value("scanCodeGun_receveBuf")
            }
        }
        RowLayout {
            spacing: 10
            KButton { text: "链接"; enabled: dialog.permitted; onClicked: dialog.gun.connectSeverce() }
            KButton { text: "断开链接"; enabled: dialog.permitted; onClicked: dialog.gun.disConnectSeverce() }
        }
    }
}
