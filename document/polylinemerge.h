#pragma once

// Joining of loose open lines, arcs and polylines that meet end to end into
// polylines, growing one chain at a time from an index of their end points.

#include "document/kentity.h"

// Closed pieces pass unchanged, first, in their order; every open piece ends
// in a new polyline, joined where a chain end lies closer than joinTol (mm,
// measured in single precision) to a piece's end, reversing pieces as needed.
// A new polyline takes the attributes of the piece that started it, without
// its leads, and the cut order firstNewOrder, firstNewOrder + 1, ... The
// pieces themselves are not changed.
KEntityList mergePieces(const KEntityList &pieces, double joinTol, int firstNewOrder);
