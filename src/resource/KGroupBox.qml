import QtQuick 2.15
import QtQuick.Controls 2.15

// A group box with a title over a content background.
GroupBox {
    background: Rectangle {
        y: parent.topPadding - parent.bottomPadding
        width: parent.width
        height: parent.height - parent.topPadding + parent.bottomPadding
        color: "#f7f8fb"
        border.color: "#c3c8d4"
        radius: 3
    }
}
