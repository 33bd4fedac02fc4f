#pragma once

// Points along one cut segment at a fixed spacing, and the pruning of sharp
// kinks from a dense point run, for the corner rounding and resampling test
// slots of the job controller.

#include "geometry/kcutsegment.h"

#include <QPointF>

class QPainterPath;

#include <vector>

// The most points one segment is sampled into; a segment that would need
// more gives none.
constexpr double MaxSegmentSamples = 1e7;

// step (mm) > 0. An arc: from its start angle every step of arc length while
// within the arc (its end only when the length is a multiple of step). A
// line: from its start every step while short of its end, then the end
// unless it repeats the last point (a zero-length line gives its end only).
std::vector<QPointF> sampleSegment(const KCutSegment &segment, double step);

// More than five points: points 0 to 2 stay; then each point whose angle
// between the last point kept and the point after it is below 135 degrees
// goes; the last two points stay.
std::vector<QPointF> pruneSharpPoints(const std::vector<QPointF> &points);

// Appends to path (begun at the first segment's start) the segments of a
// polyline's cut path, each sharp joint (|180 - |turn|| below 135 degrees)
// replaced by a short cubic into the next segment; the joint of the last
// segment into the first is no joint. False, the reason logged, when a
// segment is a point, a break point, a fly-cut piece, a lead or a ring
// piece, or is too short to round ("拆分出错").
bool roundSharpCorners(const std::vector<KCutSegment> &segments, QPainterPath &path);
