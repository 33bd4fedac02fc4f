#pragma once

#include "settings/layerclipboard.h"

// Copy and paste of one layer's main process values between layers. Which
// values take part depends on the fitted equipment: the galvo group with a
// galvo scanner, the splitting group with splitting, the galvo splitting group
// with both; the values of group "always" take part on every machine.
// KLayerParameter's copy and paste slots are defined in layercopy.cpp.
namespace layercopy {

struct Equipment
{
    bool mirror = false; // a galvo scanner is fitted
    bool cracks = false; // splitting is fitted
};

// The equipment as the machine settings report it now.
Equipment fittedEquipment();

// Takes layer's entries of the groups the equipment has into clipboard and
// marks which optional groups it took; copiedLayer is left to the caller.
// layer must lie in 0 .. 16.
void copyLayer(KLayerClipboard &clipboard, int layer, const Equipment &equipment);

// Writes the groups that the equipment has and the copy took into layer's
// entries, list by list through the write rule (a list whose entry already
// holds the value emits nothing). layer must lie in 0 .. 16.
void pasteLayer(const KLayerClipboard &clipboard, int layer, const Equipment &equipment);

} // namespace layercopy
