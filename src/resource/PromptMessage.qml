import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The job controller's prompt: shown whenever it raises displayWarning, with
// its warnInformation and one Yes button.
KWindow {
    id: prompt
    objectName: "promptMessage"
    width: 420
    height: 200
    titleText: ""

    property var jobController: typeof cutter !== "undefined" ? cutter : null

    Connections {
        target: prompt.jobController
        ignoreUnknownSignals: true
        function onDisplayWarningChanged() {
            if (!prompt.jobController.displayWarning)
                return
            prompt.jobController.displayWarning = false
            prompt.openWindow()
        }
    }

    ColumnLayout {
        anchors.fill: parent
        anchors.margins: 30
        Label {
            objectName: "promptText"
            Layout.fillWidth: true
            Layout.fillHeight: true
            wrapMode: Text.Wrap
            textFormat: Text.PlainText
            text: prompt.jobController && prompt.jobController.warnInformation !== undefined
                  ? prompt.jobController.warnInformation : ""
        }
        KButton {
            Layout.alignment: Qt.AlignHCenter
            text: "是"
            onClicked: {
                if (typeof addNewFunction !== "undefined")
                    addNewFunction.keys = 0
                prompt.closeWindow()
            }
        }
    }
}
