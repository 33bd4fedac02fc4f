#pragma once

// Filling of closed outlines by the fill sets of a hatch, a text or a barcode
// outline: scan lines, concentric offsets, contour rings or circle spirals.
// Runs on the caller's thread; a set that would not end or would explode the
// output is refused with a warning, the other sets still fill.

#include "document/explode.h"
#include "document/pointring.h"
#include "document/khatchfillparams.h"
#include "geometry/bulgepolyline.h"
#include "geometry/scanlinehatch.h"

#include <vector>

namespace KHatchTolerance {
constexpr double Fill = 0.001; // mm, polygonisation of boundaries for every fill type
constexpr double Outline = 0.01; // mm, the contours a hatch outputs
} // namespace KHatchTolerance

// Bounds of one set's output, beyond which the set is refused.
namespace KHatchCap {
constexpr int ConcentricSteps = 20000;
constexpr long long Rings = 100000;
constexpr long long SpiralSegments = 1000000; // per spiral, one way
} // namespace KHatchCap

// An outer contour (element 0) and the contours inside it.
using KContourGroup = KEntityList;

// Contour groups of the exploded entities, each oriented (outer
// counter-clockwise, islands clockwise), ordered from the far lower left.
// Every primitive ends in exactly one group.
QList<KContourGroup> collectHatchContours(const KEntityList &entities, double tolerance);
void orientContourGroup(KContourGroup &group);

// The simplified outline of the boundaries as clockwise closed rings.
std::vector<PointRing> contourPolygons(const KEntityList &entities, double tolerance);
// The outline rings by nesting depth: even depths outer regions, odd islands.
void splitOuterAndIslands(const KEntityList &entities, double tolerance, std::vector<PointRing> &outer,
                          std::vector<PointRing> &islands);
// Closed polylines, splines, circles and ellipses as scan contours; other
// kinds (groups, lines, arcs) give none.
std::vector<KHatchPolyline> boundariesToScanContours(const KEntityList &boundaries);

// One group of offset rings per loop that gives any.
KEntityList contourOffsetFill(const std::vector<KBulgePolyline> &loops, const KHatchFillParams &set);
// One group per spiral: islands outward, then the outer circle inward.
KEntityList circleSpiralFill(const QList<KContourGroup> &groups, const KHatchFillParams &set);
// A polyline on the layer; null for fewer than 2 vertices.
KEntityPtr bulgePolylineToEntity(const KBulgePolyline &polyline, int layer);

// The fill pieces of the sets over the boundaries, set by set in index order.
KEntityList hatchFillPieces(const KEntityList &boundaries, const QList<KHatchFillParams> &sets);
// Why a set is refused; empty when it can run.
QString hatchFillSetProblem(const KHatchFillParams &set);
