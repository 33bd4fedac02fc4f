import QtQuick 2.15

// A numeric field that writes one user setting as it is edited; whole
// numbers when integer is set. Lengths from 0 unless minValue says otherwise.
// It follows the setting when something else changes it.
KTextEdit {
    id: field
    property string setting: ""
    property bool integer: false
    property bool loaded: false

    readonly property var stored: userSetting[setting]
    onStoredChanged: {
        if (loaded && Number(text) !== stored)
            text = String(stored)
    }

    minValue: 0
    maxValue: 900000
    Component.onCompleted: {
        text = String(userSetting[setting])
        loaded = true
    }
    onTextChanged: {
        if (!loaded || text === "" || text === "-")
            return
        var v = integer ? parseInt(text) : Number(text)
        if (!isNaN(v) && v >= minValue && v <= maxValue && userSetting[setting] !== v)
            userSetting[setting] = v
    }
}
