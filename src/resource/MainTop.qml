import QtQuick 2.15
import QtQuick.Controls 2.15

// The command ribbon; its pages come with the commands they serve.
Rectangle {
    color: "#d6dbe9"
    Label {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        anchors.leftMargin: 12
        text: typeof actionDispatch !== "undefined" && actionDispatch.appVer !== undefined ? actionDispatch.appVer : ""
    }
}
