import QtQuick 2.15
import QtQuick.Controls 2.15
import QtQuick.Layouts 1.15

// The curve's points as an x/y table with editable cells.
ListView {
    id: table
    clip: true
    model: typeof curseModel !== "undefined" ? curseModel : null
    header: RowLayout {
        width: table.width
        Label { Layout.preferredWidth: table.width / 2; text: "x"; horizontalAlignment: Text.AlignHCenter }
        Label { Layout.preferredWidth: table.width / 2; text: "y"; horizontalAlignment: Text.AlignHCenter }
    }
    delegate: RowLayout {
        width: table.width
        spacing: 0
        TextField {
            Layout.preferredWidth: table.width / 2
            text: curseModel.getXValueString(model.x, false)
            onEditingFinished: curseModel.actSetAt(index, curseModel.setXValueString(text), model.y)
        }
        TextField {
            Layout.preferredWidth: table.width / 2
            text: curseModel.getYValueString(model.y, false)
            onEditingFinished: curseModel.actSetAt(index, model.x, curseModel.setYValueString(text))
        }
    }
}
