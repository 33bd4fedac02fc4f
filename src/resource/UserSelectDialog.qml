import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The login dialog: the operator picks a level and types its password; the job
// controller checks it and sets the level. A second page changes the password
// of the chosen level. While the dialog is open, the main window's veil keeps
// the mouse away from everything else.
KWindow {
    id: dialog
    objectName: "userSelectDialog"
    width: 420
    height: 330
    titleText: "用户选择"

    property var jobController: typeof cutter !== "undefined" ? cutter : null
    readonly property var levelNames: ["操作员", "技术员", "管理员"]

    function call(name) {
        if (jobController && typeof jobController[name] === "function")
            return jobController[name].apply(jobController, Array.prototype.slice.call(arguments, 1))
        return undefined
    }

    // Writes a flag of the controller that it declares.
    function setFlag(name, value) {
        if (jobController && jobController[name] !== undefined && jobController[name] !== value)
            jobController[name] = value
    }

    function clearFields() {
        passwordField.text = ""
        oldPasswordField.text = ""
        newPasswordField.text = ""
        repeatPasswordField.text = ""
        message.text = ""
    }

    // Logs in with the typed password; true when the controller accepted it.
    function login() {
        if (call("verifyPassword", levelBox.currentIndex, passwordField.text) === true) {
            closeWindow()
            return true
        }
        passwordField.text = ""
        message.text = "密码错误"
        return false
    }

    function changePassword() {
        if (newPasswordField.text.length === 0) {
            message.text = "新密码不能为空"
            return false
        }
        if (newPasswordField.text !== repeatPasswordField.text) {
            message.text = "两次输入的新密码不一致"
            return false
        }
        var done = call("changePassword", levelBox.currentIndex, oldPasswordField.text, newPasswordField.text) === true
        message.text = done ? "密码已修改" : "修改失败：原密码不对或无法保存"
        oldPasswordField.text = ""
        newPasswordField.text = ""
        repeatPasswordField.text = ""
        if (done)
            setFlag("changePassward", false)
        return done
    }

    Connections {
        target: dialog.jobController
        ignoreUnknownSignals: true
        function onNotifyUserPermission() { dialog.openWindow() }
    }

    onVisibleChanged: {
        if (!jobController)
            return
        setFlag("setUserPermission", visible)
        if (visible) {
            clearFields()
            levelBox.currentIndex = jobController.userPermission >= 0 && jobController.userPermission < 3
                                    ? jobController.userPermission : 0
            passwordField.forceActiveFocus()
        } else {
            setFlag("changePassward", false)
            call("checkMotorStatus")
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 30
        anchors.topMargin: 40
        spacing: 8

        KComboBox {
            id: levelBox
            objectName: "levelBox"
            Layout.fillWidth: true
            caption: "用户："
            model: dialog.levelNames
            onActivated: message.text = ""
        }

        // Login page.
        TextField {
            id: passwordField
            objectName: "passwordField"
            Layout.fillWidth: true
            visible: !(dialog.jobController && dialog.jobController.changePassward)
            placeholderText: "密码"
            echoMode: TextInput.Password
            onAccepted: dialog.login()
        }

        // Password change page.
        TextField {
            id: oldPasswordField
            objectName: "oldPasswordField"
            Layout.fillWidth: true
            visible: !passwordField.visible
            placeholderText: "原密码（管理员登录时可不填）"
            echoMode: TextInput.Password
        }
        TextField {
            id: newPasswordField
            objectName: "newPasswordField"
            Layout.fillWidth: true
            visible: !passwordField.visible
            placeholderText: "新密码"
            echoMode: TextInput.Password
        }
        TextField {
            id: repeatPasswordField
            objectName: "repeatPasswordField"
            Layout.fillWidth: true
            visible: !passwordField.visible
            placeholderText: "再次输入新密码"
            echoMode: TextInput.Password
            onAccepted: dialog.changePassword()
        }

        Label {
            id: message
            objectName: "loginMessage"
            Layout.fillWidth: true
            color: "#c00000"
        }

        Item { Layout.fillHeight: true }

        RowLayout {
            Layout.alignment: Qt.AlignHCenter
            spacing: 20
            KButton {
                text: passwordField.visible ? "登录" : "修改"
                onClicked: passwordField.visible ? dialog.login() : dialog.changePassword()
            }
            KButton {
                text: passwordField.visible ? "修改密码" : "返回登录"
                onClicked: {
                    message.text = ""
                    dialog.setFlag("changePassward", passwordField.visible)
                }
            }
            KButton {
                text: "取消"
                onClicked: dialog.closeWindow()
            }
        }
    }
}
