#pragma once

// Joining of open polylines whose ends meet into longer ones, as the pieces
// of a split drawing come back together.

#include "document/kentity.h"

// Closed polylines pass unchanged; open ones are joined end to end wherever
// an end lies closer than tolerance (mm) to another's end, reversing pieces
// as needed, until no two ends meet. Other kinds pass unchanged. A joined
// polyline takes the layer of the piece it grew from. The list is replaced by
// the result.
void chainPolylines(KEntityList &list, double tolerance);
