#pragma once

// Exact parallel offset of a bulge polyline by d (mm): lines stay lines,
// arcs stay concentric arcs, convex corners get arcs of radius |d| about the
// source vertex, and every part that comes closer to the source than |d| is
// cut away. Positive d offsets to the left of the direction of travel
// (inward for a counter-clockwise loop).

#include "bulgepolyline.h"
#include "hilbertboxindex.h"
#include "offsetintersects.h"
#include "offsetstatus.h"
#include "rawoffset.h"

#include <limits>
#include <vector>

// A piece of the raw offset that keeps its distance from the source.
struct KPolylineSlice
{
    static constexpr std::size_t WholeRawOffset = std::numeric_limits<std::size_t>::max();

    std::size_t startIndex = 0; // raw offset segment it begins on, or WholeRawOffset
    KBulgePolyline polyline; // open
};

// The offset curves; empty when the source is unusable (status tells why) or
// nothing survives. A closed source gives closed loops only. hasSelfIntersects
// lets a closed source cross itself (slower); otherwise such a source fails.
std::vector<KBulgePolyline> offsetBulgePolyline(const KBulgePolyline &source, double d,
                                                bool hasSelfIntersects = false,
                                                KOffsetStatus *status = nullptr);

// Whether point lies farther than |d| - tolerance from the source.
bool pointValidForOffset(const KBulgePolyline &source, double d, const KHilbertBoxIndex &sourceIndex,
                         KVec2 point, std::vector<std::size_t> &stack,
                         double tolerance = KBulgeTolerance::Offset);
// Whether segment a -> b meets the source anywhere.
bool segmentCrossesSource(const KBulgePolyline &source, const KHilbertBoxIndex &sourceIndex,
                          const KBulgeVertex &a, const KBulgeVertex &b, std::vector<std::size_t> &stack);

// Slices of the raw offset of a closed source that does not cross itself.
std::vector<KPolylineSlice> sliceRawOffset(const KBulgePolyline &source, const KBulgePolyline &raw, double d);
// Slices of the raw offset of an open or self-crossing source, cut also where
// the offset on the other side (dualRaw, by -d) and the end circles meet it.
std::vector<KPolylineSlice> sliceDualRawOffset(const KBulgePolyline &source, const KBulgePolyline &raw,
                                               const KBulgePolyline &dualRaw, double d);
// Joins slices end to start; largestIndex is the raw offset's vertex count - 1.
std::vector<KBulgePolyline> stitchOffsetSlices(std::vector<KPolylineSlice> slices, bool sourceClosed,
                                               std::size_t largestIndex,
                                               double joinThreshold = KBulgeTolerance::Offset);
