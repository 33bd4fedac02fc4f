import QtQuick 2.15

// The drawing area: the canvas is re-parented into it.
Rectangle {
    id: mainView
    color: "black"
    clip: true

    Item {
        id: canvasHost
        objectName: "canvasHost"
        anchors.fill: parent
    }

    Component.onCompleted: {
        if (typeof drawingView === "undefined")
            return
        drawingView.parent = canvasHost
        drawingView.anchors.fill = canvasHost
    }
}
