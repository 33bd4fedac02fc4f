import QtQuick 2.15

Rectangle {
    color: "#eef0f5"
    border.color: "#c3c8d4"
}
