#pragma once

// Ring cuts: at a sharp corner the cut runs on beyond the corner and comes
// back, so that the laser does not dwell on the corner and burn it.

#include "geometry/curves.h"
#include "geometry/kcutpath.h"

// After every corner (between consecutive segments, never around the closing
// point) whose opening is below maxAngle (degrees) two isRing pieces follow:
// a line from length mm past the corner along the incoming segment to length
// mm back along the outgoing one, and a zero-length return onto the corner.
// They are laser-off when noLaser, or when the corner is an inner one of a
// closed contour. The pieces do not join their neighbours.
void addRingCuts(KCutPath &path, bool noLaser, double length, double maxAngle);

// The two isRing pieces after a corner P are cut as one loop: the cubic from P
// back to P whose handles are the first piece's ends. The second piece's
// start is P. The canvas and the cutting thread both draw this cubic.
CubicPoints ringLoopCubic(const KCutSegment &first, const KCutSegment &second);
