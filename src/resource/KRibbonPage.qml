import QtQuick 2.15
import QtQuick.Controls 2.15

// One page of the ribbon: its controls in two rows, scrolled sideways when
// they do not fit.
Flickable {
    default property alias content: grid.data
    clip: true
    contentWidth: grid.width + 12
    contentHeight: height
    flickableDirection: Flickable.HorizontalFlick
    boundsBehavior: Flickable.StopAtBounds
    ScrollBar.horizontal: ScrollBar { height: 6 }

    Grid {
        id: grid
        x: 6
        y: 2
        rows: 2
        flow: Grid.TopToBottom
        rowSpacing: 2
        columnSpacing: 4
        verticalItemAlignment: Grid.AlignVCenter
    }
}
