import QtQuick 2.15
import QtQuick.Window 2.15

// Watches a button that acts while held: begun when it is pressed, and ended
// exactly once whenever that press ends, however it ends: released,
// cancelled, the button disabled or hidden, the window losing focus.
Item {
    id: hold
    property var button: parent
    property bool held: false
    signal begun()
    signal ended()

    readonly property bool usable: !!button && button.enabled && button.visible
    onUsableChanged: {
        if (!usable)
            end()
    }

    function end() {
        if (!held)
            return
        held = false
        ended()
    }

    Connections {
        target: hold.button
        function onPressed() {
            hold.held = true
            hold.begun()
        }
        function onReleased() { hold.end() }
        function onCanceled() { hold.end() }
        function onPressedChanged() {
            if (!hold.button.pressed)
                hold.end()
        }
    }
    Connections {
        target: hold.Window.window
        ignoreUnknownSignals: true
        function onActiveChanged() {
            if (!hold.Window.window.active)
                hold.end()
        }
    }
    Component.onDestruction: end()
}
