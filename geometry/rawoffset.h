#pragma once

// Raw parallel offset of a bulge polyline: every segment moved by d, and
// neighbours joined by trimming or by arcs about the source vertex. The raw
// offset may cross itself and come too close to the source; the slicing of
// paralleloffset.h cuts those parts away.
//
// Sign of d (mm): positive offsets to the left of the direction of travel
// (inward for a counter-clockwise loop), negative to the right.

#include "bulgepolyline.h"

#include <vector>

// The raw offset of one source segment.
struct KOffsetSegment
{
    KBulgeVertex start; // moved start; the source bulge, or 0 when the arc collapsed
    KBulgeVertex end; // moved end; the bulge of the source's end vertex
    KVec2 sourceEnd; // the source segment's end, centre of the connecting arc that follows
    bool collapsedArc = false; // the arc shrank below Threshold; the piece is the chord of its moved ends
};

// One per source segment, in segment order (closing segment last).
std::vector<KOffsetSegment> rawOffsetSegments(const KBulgePolyline &source, double d);
// Appends the join of s1 to s2 to result; connecting arcs turn
// counter-clockwise when connectionArcsCcw.
void joinOffsetSegments(const KOffsetSegment &s1, const KOffsetSegment &s2, bool connectionArcsCcw,
                        KBulgePolyline &result);
// Closed flag of the source; empty below 2 source vertices or when it reduces to one vertex.
KBulgePolyline rawOffsetBulgePolyline(const KBulgePolyline &source, double d);
