#pragma once

// Ring cuts: at a sharp corner the cut runs on beyond the corner and comes
// back, so that the laser does not dwell on the corner and burn it.

#include "document/kcutpath.h"

// After every corner (between consecutive segments, never around the closing
// point) whose opening is below maxAngle (degrees) two isRing pieces follow:
// a line from length mm past the corner along the incoming segment to length
// mm back along the outgoing one, and a zero-length return onto the corner.
// They are laser-off when noLaser, or when the corner is an inner one of a
// closed contour. The pieces do not join their neighbours.
void addRingCuts(KCutPath &path, bool noLaser, double length, double maxAngle);
