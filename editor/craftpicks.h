#pragma once

// What the canvas picks of the craft commands share: the shape under a point,
// a point's position along a path, the polyline vertex near a point, and the
// pieces of the joints where cuts cross. World points, mm.

#include "document/kentity.h"

#include <QPointF>

// The picks' search window: the square of this side (mm) about the point.
constexpr double PickWindow = 200;

struct KCompensatedHit
{
    KEntityPtr entity; // null when nothing is near
    QPointF nearest; // on the compensated outline
    KEntityPtr outline; // the compensated path as a polyline
};

// The primitive whose compensated outline passes nearest the point within
// the search window; fly-cut groups count whole.
KCompensatedHit nearestCompensatedPath(const QPointF &point);

// The position of point along the entity's path as a fraction of its length,
// or DBL_MAX when it lies on no segment. holding is the segment it lies on,
// rest the part of that segment from the point on.
double pathPositionOf(const KEntityPtr &entity, const QPointF &point, KCutSegment &holding, KCutSegment &rest);

// A new polyline through the spline's points at the user's tolerance, with
// all the spline's attributes.
KEntityPtr splineAsPolyline(const KEntityPtr &spline);

// The top-level polyline with the vertex nearest the point, within 10 mm
// whatever the zoom; copy is a clone of it. The closing vertex of a closed
// polyline answers as vertex 0.
bool nearestPolylineVertex(const QPointF &point, KEntityPtr &found, KEntityPtr &copy, int &index);

// Copies of the one-segment entities, horizontal (within 45 degrees of the
// x axis, the boundary included) or vertical; others go to neither list.
void splitByDirection(const KEntityList &entities, KEntityList &horizontal, KEntityList &vertical);
// Joints of length (mm) centred where other's cut path crosses entity's
// compensated path; true when one was placed.
bool microJointAtCrossings(const KEntityPtr &entity, const KEntityPtr &other, double length);
// The path with its ends pushed out by d (mm) along their chords; end arcs
// become chords.
KCutPath extendPathEnds(const KCutPath &path, double d);
