import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The MES client: the server, the interface to call, and a test request
// (POST of link: = 1:, or the GET test); the reply goes to the log.
// Closing the dialog keeps the settings.
KWindow {
    id: dialog
    objectName: "mesDialog"
    width: 440
    height: 280
    titleText: "MES客户端"

    property var client: typeof mes !== "undefined" ? mes : null
    readonly property bool permitted: typeof cutter !== "undefined" && cutter.userPermission > 0

    function value(name) {
        return client !== null && client[name] !== undefined ? client[name] : ""
    }

    onVisibleChanged: if (!visible && client !== null) client.saveSetup()

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 20
        anchors.topMargin: 44
        spacing: 10

        KCheckBox {
            objectName: "postMode"
            text: "POST模式"
            enabled: dialog.permitted
            checked: dialog.value("usePostModel") === true
            onToggled: if (dialog.client) dialog.client.usePostModel = checked
        }
        GridLayout {
            columns: 2
            Label { text: "服务器IP:" }
            TextField {
                objectName: "mesIp"
                placeholderText: "192.168.0.5"
                Layout.preferredWidth: 200
                enabled: dialog.permitted
                text: dialog.value("mes_destIp")
                onTextEdited: if (dialog.client) dialog.client.mes_destIp = text
            }
            Label { text: "服务器端口:" }
            TextField {
                objectName: "mesPort"
                placeholderText: "6523"
                Layout.preferredWidth: 200
                enabled: dialog.permitted
                text: dialog.value("mes_destPort")
                validator: RegularExpressionValidator { regularExpression: /\d{0,5}/ }
                onTextEdited: if (dialog.client) dialog.client.mes_destPort = text
            }
            KButton {
                objectName: "testInterface"
                text: "测试接口:"
                enabled: dialog.permitted
                onClicked: {
                    if (dialog.client === null)
                        return
                    if (dialog.client.usePostModel)
                        dialog.client.postCmd("link:", "1:")
                    else
                        dialog.client.getCmd()
                }
            }
            TextField {
                objectName: "mesInterface"
                Layout.preferredWidth: 200
                enabled: dialog.permitted
                text: dialog.value("testInterfaceName")
                validator: RegularExpressionValidator { regularExpression: /[A-Za-z0-9_-]{0,64}/ }
                onTextEdited: if (dialog.client) dialog.client.testInterfaceName = text
            }
        }
    }
}
