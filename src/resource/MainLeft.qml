import QtQuick 2.15

// The drawing tools; enabled for operators who may edit.
Rectangle {
    color: "#d6dbe9"
    enabled: cutter.userPermission > 0
}
