#pragma once

#include "kcutterbase.h"
#include "settings/customervariant.h"

// The job controller's properties (settings/tables/kcutter.table, stored in
// "Cutter.json") for the folders below the job controller: the one instance
// is the job controller's own, so a write here is a write there.
KCutterBase &cutterSettings();

// The customer variant of customerName; cached, so any thread may ask.
CustomerVariant cutterCustomer();
// verType is the height-follow machine ("TGQ").
bool cutterHeightFollow();
