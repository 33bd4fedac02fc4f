#pragma once

#include <QString>

// Checks that the settings slots called from QML make themselves, besides the
// interface's own gating: each refusal is told to the operator with the action
// that was refused ("导入工艺参数", ...).
namespace settingsguard {

// True when the operator's level (KCutter::userPermission) allows editing settings.
bool operatorMayEdit(const QString &action);

// True for a layer index 0 .. 16.
bool layerInRange(int layer, const QString &action);

} // namespace settingsguard
