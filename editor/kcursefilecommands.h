#pragma once

#include <QString>

// The curve editor's export and import of one layer's speed curves as a
// ".zcp" file, chosen by the operator in a file dialog that starts beside the
// current document.
namespace cursefile {

constexpr const char *filter = "Pranix CursePoints (*.zcp);";
constexpr const char *parseFailedText = "格式错误,解析失败 ";

// Asks for a file and imports it into layer; a file that cannot be used
// changes nothing and is reported in a warning box.
void loadOneLayerCurse(int layer);
// Stores the point table's edits, asks for a file (proposed: the document's
// name without ".zkc") and exports layer's curves to it.
void saveOneLayerCurse(int layer);

// The same without the dialogs; true when done.
bool loadOneLayerCurseFrom(const QString &fileName, int layer);
bool saveOneLayerCurseTo(const QString &fileName, int layer);

// The document name without its last four characters ("plate.zkc" -> "plate").
QString proposedName(const QString &documentName);

} // namespace cursefile
