#pragma once

#include <QString>

// The process store file (".zpp"): one layer's process parameters as one JSON
// object, the base values at the top level and the extended ones under "EX",
// indented by four spaces with the keys in ascending order. Any layer's file
// can be loaded into any layer. The slots and the one-layer object form of
// KProcessParameter are defined in processstore.cpp.
namespace processstore {

constexpr const char *fileFilter = "Pranix Store (*.zpp)";

// Writes layer's object to fileName in one step (QSaveFile); false, with
// *error saying why, when the layer is outside 0 .. 16 or the file could not
// be written whole: an existing file then keeps its old content.
bool exportLayer(const QString &fileName, int layer, QString *error = nullptr);

// Loads fileName into layer; false, with *error saying why and nothing
// changed, when the layer is outside 0 .. 16, the file cannot be read, or it
// does not hold a JSON object.
bool importLayer(const QString &fileName, int layer, QString *error = nullptr);

} // namespace processstore
