import QtQuick 2.15

// The layer and machine panel.
Rectangle {
    color: "#eef0f5"
}
