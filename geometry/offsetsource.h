#pragma once

// Checks and cleaning of what enters the offset engine, and the final check
// of what leaves it.

#include "bulgepolyline.h"
#include "hilbertboxindex.h"
#include "offsetstatus.h"

#include <vector>

// Largest coordinate magnitude the engine takes (mm); beyond it squared
// distances lose all precision.
constexpr double KOffsetCoordinateLimit = 1e9;

// Copies source into out with repeated consecutive vertices collapsed (also
// a closed polyline's last vertex on its first), zero-width spikes removed
// and arcs of more than a half
// turn split in two. Fails on non-finite values and below 2 vertices.
KOffsetStatus prepareOffsetSource(const KBulgePolyline &source, KBulgePolyline &out);

// Largest length (mm) of a piece that the engine takes as a sliver: below
// what its validity test and its stitching resolve.
constexpr double KOffsetSliverLength = 1e-3;

// Removes what has no width from a closed polyline: repeated vertices, a
// line that runs back along the line before it, trips out and back shorter
// than KOffsetSliverLength and steps back shorter than the join distance.
// Such spikes arise where two offset fronts meet exactly, crossings crowd
// together or slices were joined. A loop left without area is cleared.
void removeFoldBacks(KBulgePolyline &polyline);

// Area (mm^2) below which a loop made by the engine is a sliver and dropped.
constexpr double KOffsetMinLoopArea = 1e-4;

// Splits a closed loop at every point that it passes twice (within the
// vertex precision): where two fronts meet at a point.
std::vector<KBulgePolyline> splitAtPinches(KBulgePolyline loop);

// Distance (mm) from point to the nearest segment of polyline within
// searchRadius; +inf when none is that near.
double nearestSegmentDistance(const KBulgePolyline &polyline, const KHilbertBoxIndex &index, KVec2 point,
                              double searchRadius, std::vector<std::size_t> &stack);

// Whether every segment midpoint of result lies at |d| from the source
// within tolerance: the last guard against a wrong piece.
bool offsetKeepsDistance(const KBulgePolyline &source, const KHilbertBoxIndex &sourceIndex, double d,
                         const KBulgePolyline &result, double tolerance, std::vector<std::size_t> &stack);
