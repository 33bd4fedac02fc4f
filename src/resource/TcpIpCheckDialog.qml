import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The marking controller's link: its address, connecting, a command to send
// and what came back. Closing the dialog keeps the address and port.
KWindow {
    id: dialog
    objectName: "tcpIpCheckDialog"
    width: 460
    height: 330
    titleText: "TCP客户端"

    property var client: typeof tcpClient !== "undefined" ? tcpClient : null
    readonly property bool permitted: typeof cutter !== "undefined" && cutter.userPermission > 0
    // The test line waits while the machine works: a job or the automation may wait for the echo.
    readonly property bool sendable: permitted && cutter.machineBusy === ""

    function value(name) {
        return client !== null && client[name] !== undefined ? client[name] : ""
    }

    onVisibleChanged: if (!visible && client !== null) client.saveSetup()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 44
        spacing: 10

        KLableBox {
            objectName: "linkState"
            lampState: dialog.value("severConnSecusse") === true
            text: "链接状态: " + dialog.value("tcp_connectState")
        }
        GridLayout {
            columns: 3
            columnSpacing: 10
            Label { text: "服务器IP:" }
            TextField {
                objectName: "tcpIp"
                placeholderText: "192.168.0.1"
                Layout.preferredWidth: 200
                enabled: dialog.permitted
                text: dialog.value("tcp_destIp")
                onTextEdited: if (dialog.client) dialog.client.tcp_destIp = text
            }
            Item { width: 1; height: 1 }
            Label { text: "服务器端口:" }
            TextField {
                objectName: "tcpPort"
                placeholderText: "1234"
                Layout.preferredWidth: 200
                enabled: dialog.permitted
                text: dialog.value("tcp_destPort")
                validator: RegularExpressionValidator { regularExpression: /\d{0,5}/ }
                onTextEdited: if (dialog.client) dialog.client.tcp_destPort = text
            }
            Item { width: 1; height: 1 }
            Label { text: "发送:" }
            TextField {
                objectName: "tcpCommand"
                Layout.preferredWidth: 200
                enabled: dialog.permitted
                text: dialog.value("tcp_sendCmd")
                onTextEdited: if (dialog.client) dialog.client.tcp_sendCmd = text
            }
            KButton {
                objectName: "tcpSend"
                text: "发送"
                enabled: dialog.sendable
                onClicked: dialog.client.sendData()
            }
            Label { text: "接收:" }
            Label {
                objectName: "tcpReply"
                Layout.preferredWidth: 200
                elide: Text.ElideRight
                text: dialog.value("tcp_receveBuf")
            }
            KButton {
                text: "接收"
                enabled: dialog.permitted
                onClicked: dialog.client.readData()
            }
        }
        RowLayout {
            spacing: 10
            KButton { text: "链接"; enabled: dialog.permitted; onClicked: dialog.client.connectSeverce() }
            KButton { text: "断开链接"; enabled: dialog.permitted; onClicked: dialog.client.disConnectSeverce() }
        }
    }
}
