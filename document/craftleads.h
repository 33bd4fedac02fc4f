#pragma once

// Lead-in and lead-out: the short pieces that bring the cut onto the contour
// and away from it, on the side given by the path's orientation and sign
// (outside for a part, inside for a hole). Angles in rad, lengths in mm.

#include "geometry/kcutpath.h"

#include <optional>

enum KLeadType {
    KLeadNone = 0,
    KLeadLine = 1,
    KLeadArc = 2, // length is the arc radius
    KLeadRecut = 3, // lead-out only: the start of a closed contour cut again
};

// True when leads go to the left of travel: a clockwise contour cut as
// positive or a counter-clockwise one cut as negative.
bool leadSide(bool clockwise, bool negative);

// The lead piece (no flags but Arc) that ends at the start of segment,
// tangent to it for an arc; none for another type or values that would
// give no finite piece.
std::optional<KCutSegment> leadInSegment(const KCutSegment &segment, bool clockwise, bool negative, int type,
                                         double angle, double length);

// Inserted before the first segment, flagged Lead (and LaserOff when noLaser).
void addLeadIn(KCutPath &path, int type, double angle, double length, bool noLaser);
// Appended after the last segment, flagged likewise; a re-cut keeps the bits
// of the segment it copies.
void addLeadOut(KCutPath &path, int type, double angle, double length, bool noLaser);
