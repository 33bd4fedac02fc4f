#pragma once

#include "drilling/include/otvparams.h"

// The flying-scan library's three blocks for one layer index, from the
// program's settings: the flight (TSkarvelPara), the first laser record
// (TLayersPara) and the machine (TDevicePara). Fields not named here keep what
// the caller's fresh blocks hold. Each per-layer list is read as one copy; a
// list without an entry for the index leaves that field alone.
void fillFlyingParameters(NS_ORV_OTV2::TSkarvelPara &fsp, NS_ORV_OTV2::TLayersPara &lp,
                          NS_ORV_OTV2::TDevicePara &dp, int layer);

// A double as the library's int fields take it: toward zero, NaN as 0, and
// held inside the int range.
int truncatedToInt(double value);
