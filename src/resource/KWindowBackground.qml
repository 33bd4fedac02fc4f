import QtQuick 2.15

Rectangle {
    color: "#f4f4f4"
    border.color: "#9aa2b1"
}
